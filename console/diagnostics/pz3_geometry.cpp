// Geometry of the triple-PZT calibration: the plane fit that shows every stack moves, the location
// of each stack around the aperture from its trial, the 120-degree spacing, and the display cursors.
#include <cmath>

#include "config/sysinfo.h"
#include "console/diagnostics/dg_verbosity.h"
#include "console/diagnostics/pz3_process.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "instrument/camera/cursor.h"

namespace {

// Works out where the three stacks sit around the aperture from the tilts their gain trials cause.
// pz3_fit_plane stores the tilt of the current map in the shared state, and pz3_locate turns the
// stored trial slopes into one angle per stack. pz3_spacing then checks those angles against an
// even 120-degree layout and evens them out, and pz3_show draws them over the map's window. Angles
// are radians clockwise from the top throughout, which is why atan2 takes x before y.
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = 180.0 / PI;
constexpr double MAX_SLOPE = 1.2;
constexpr double WINDOW_SHARE = 0.8;
constexpr int16_t CURSOR_SIZE = 10;
constexpr uint32_t COLOUR_CENTRE = 255;
constexpr uint32_t COLOUR_STACK[3] = {2, 128, 255};

void print_spacing(double ab, double bc, double ca)
{
    u_print_hook("A-B-120 =%5.0f  B-C-120 =%5.0f  C-A-120 =%5.0f\n", ab * DEG, bc * DEG, ca * DEG);
}

void print_locations(const double *a)
{
    u_print_hook("Calculated PZT Locations = %.0f, %.0f, %.0f\n", a[0] * DEG, a[1] * DEG, a[2] * DEG);
}

void draw(sysInfo *si, double x, double y, uint32_t colour)
{
    Window w{static_cast<int16_t>(std::trunc(x)), static_cast<int16_t>(std::trunc(y)), CURSOR_SIZE, CURSOR_SIZE};
    cursor_draw_rect(si, &w, 1, colour);
}

}  // namespace

// Adds or removes one turn at most: 200 degrees becomes -160. The difference of two angles that
// are each within half a turn needs no more than that.
double pz3_wrap(double radians)
{
    if (radians > PI)
        return radians - 2 * PI;
    if (radians < -PI)
        return radians + 2 * PI;
    return radians;
}

int32_t pz3_fit_plane(pz3_state_t *s, const sysInfo *si, const mt_matrix_t *map)
{
    const Window &w = map->window;
    // Without a grab under-sampling factor there is no grab frame to compare the window with.
    if (si->grabUnder >= 1) {
        const int32_t grab_h = si->grabSize.y / si->grabUnder, grab_w = si->grabSize.x / si->grabUnder;
        // Only warns, and the fit goes ahead. A grab frame of 640 by 480 with a factor of 2 counts
        // as 320 by 240, so the window should be about 256 wide and 192 high, and no narrower than
        // it is high.
        if (WINDOW_SHARE * grab_h > w.height || WINDOW_SHARE * grab_w > w.width || w.width < w.height)
            u_print_hook("WARNING: Data window too small for proper pzt3cal\n");
    }
    double rms = 0.0;
    int status = mt_fit_poly_surf(map, nullptr, PLANE_POLY_SURF, &s->planeFit, &rms);
    if (status != 0) {
        err_print(status);
        return ERR_CANT_CALCULATE;
    }
    fit_terms_t &f = s->planeFit;
    // The flip comes before anything reads the direction: pz3_locate and the S-factors take the
    // stored y_coef with this sign, so that angle 0 means the top.
    f.y_coef = -f.y_coef;
    const double slope = std::sqrt(f.x_coef * f.x_coef + f.y_coef * f.y_coef);
    if (dg_verbosity() > 2) {
        u_print_hook("Slope magnitude = %.3f  ", slope);
        u_print_hook("dir = %.0f\n", std::atan2(f.x_coef, f.y_coef) * DEG);
    }
    // The limit is on the combined slope, so 0.9 in both x and y fails with about 1.27.
    if (slope > MAX_SLOPE) {
        u_print_hook("Error: Not all PZT stacks are functioning\n");
        return ERR_CANT_CALCULATE;
    }
    return 0;
}

int32_t pz3_locate(pz3_state_t *s, int32_t k)
{
    if (k < 0 || k > 2) {
        u_print_hook("Illegal arg to pz3_process(3, arg)\n");
        return ERR_CANT_CALCULATE;
    }
    // Subtracting the mean of the three trials removes the tilt they share and leaves the part due
    // to stack k, so all three must be stored first. With x slopes of 0.3, 0, 0 and equal y
    // slopes, stack 0 gets dx = 0.2, dy = 0 and an angle of 90 degrees.
    const double dx = s->trialXCoef[k] - (s->trialXCoef[0] + s->trialXCoef[1] + s->trialXCoef[2]) / 3;
    const double dy = s->trialYCoef[k] - (s->trialYCoef[0] + s->trialYCoef[1] + s->trialYCoef[2]) / 3;
    if (dg_verbosity() > 2)
        u_print_hook("Trial delta x_coef = %.4f, y_coef = %.4f\n", dx, dy);
    const double angle = dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dx, dy);
    if (dg_verbosity() > 1)
        u_print_hook("PZT #%c at %.0f, slope = %.3f\n", 'A' + k, angle * DEG, std::sqrt(dx * dx + dy * dy));
    s->pztAngle[k] = angle;
    return 0;
}

int32_t pz3_spacing(pz3_state_t *s, int32_t tolerance)
{
    double *a = s->pztAngle;
    const int32_t v = dg_verbosity();
    if (v != 0)
        print_locations(a);
    double ab = pz3_wrap(a[1] - a[0]), bc = pz3_wrap(a[2] - a[1]), ca = pz3_wrap(a[0] - a[2]);
    if (v != 0)
        u_print_hook("A-B     =%5.0f  B-C     =%5.0f  C-A     =%5.0f\n", ab * DEG, bc * DEG, ca * DEG);
    // The sign of A to B tells whether the stacks run clockwise or counterclockwise, and the other
    // two gaps must follow the same direction. Angles of 5, 120 and -118 give gaps of 115, 122 and
    // 123, hence deviations of -5, 2 and 3.
    const double step = (ab > 0 ? 120.0 : -120.0) * PI / 180.0;
    ab -= step;
    bc -= step;
    ca -= step;
    // What is kept is the deviation from the 120-degree step, in radians, and it is stored even
    // when the tolerance check below fails.
    s->pztSpacing[0] = ab;
    s->pztSpacing[1] = bc;
    s->pztSpacing[2] = ca;
    if (v != 0)
        print_spacing(ab, bc, ca);
    const double t = tolerance * PI / 180.0;
    if (std::fabs(ab) > t || std::fabs(bc) > t || std::fabs(ca) > t) {
        if (v == 0) {
            print_locations(a);
            print_spacing(ab, bc, ca);
        }
        u_print_hook("Error: calculated spacing varies > %d degrees\n", tolerance);
        return ERR_CANT_CALCULATE;
    }
    // Fits an exact 120-degree layout with the least overall change. In the example A moves by (-5
    // - 3) / 3 to 2.33, B becomes 122.33 and C -117.67. A failed check returns earlier and leaves
    // the measured angles as they were.
    a[0] = pz3_wrap(a[0] + (ab - ca) / 3);
    a[1] = pz3_wrap(a[0] + step);
    a[2] = pz3_wrap(a[1] + step);
    return 0;
}

int32_t pz3_show(pz3_state_t *s, sysInfo *si, const mt_matrix_t *map)
{
    const double *a = s->pztAngle;
    u_print_hook("PZT Locations (degrees CW from top) = %.0f, %.0f, %.0f\n", a[0] * DEG, a[1] * DEG, a[2] * DEG);
    u_print_hook("PZT Cursors #A = Black, #B = Grey, #C = White\n");
    const Window &w = map->window;
    const int32_t cx = w.x + w.width / 2, cy = w.y + w.height / 2;
    // The 10-pixel margin keeps the cursors, which reach 5 pixels from their centre, inside the
    // window's top and bottom edges.
    const int32_t r = w.height / 2 - 10;
    draw(si, cx - 5, cy - 5, COLOUR_CENTRE);
    for (int k = 0; k < 3; ++k)
        draw(si, cx + r * std::sin(a[k]) - 5, cy - r * std::cos(a[k]) - 5, COLOUR_STACK[k]);
    return 0;
}
