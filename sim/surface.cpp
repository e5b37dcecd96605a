// The surface model: a sum of simple terms in waves of height over the frame's coordinates.
#include "sim/surface.h"

#include <cmath>
#include <limits>

namespace {

// Heights are built pixel by pixel: sf_height_map walks a window, sf_coords turns each pixel into
// centred coordinates, and sf_height tests the masks and then adds up the terms there. Nothing is
// kept between calls.
constexpr double kDegree = M_PI / 180.0;

// A circle has its centre at (a, b) and radius c; a rectangle spans a to c and b to d. Edges count
// as inside before `outside` flips the answer.
bool inside_mask(const ScMask &m, double u, double v)
{
    bool in;
    if (m.circle) {
        double du = u - m.a, dv = v - m.b;
        in = du * du + dv * dv <= m.c * m.c;
    } else {
        in = u >= m.a && u <= m.c && v >= m.b && v <= m.d;
    }
    return m.outside ? !in : in;
}

}  // namespace

void sf_coords(int32_t width, int32_t height, double x, double y, double *u, double *v)
{
    // For 640 x 480, half is 240: x = 639 gives u = 319.5 / 240 = 1.33, so the longer side passes
    // 1.
    double half = 0.5 * double(width < height ? width : height);
    *u = (x - 0.5 * double(width - 1)) / half;
    *v = (y - 0.5 * double(height - 1)) / half;
}

double sf_height(const ScSurface &s, double u, double v)
{
    for (const ScMask &m : s.masks) {
        if (inside_mask(m, u, v))
            return std::numeric_limits<double>::quiet_NaN();
    }
    double r2 = u * u + v * v;
    double theta = std::atan2(v, u);
    double h = s.piston + s.tilt_u * u + s.tilt_v * v + s.power * r2;
    h += s.astig * r2 * std::cos(2.0 * (theta - s.astig_angle_deg * kDegree));
    // Coma grows with the cube of the radius: r2 = 4 gives 4 * 2 = 8.
    h += s.coma * r2 * std::sqrt(r2) * std::cos(theta - s.coma_angle_deg * kDegree);
    for (const ScStep &st : s.steps) {
        double a = st.angle_deg * kDegree;
        // Raises the half-plane ahead of the line through (st.u, st.v), the line included; at
        // angle 0 that is u >= st.u.
        if ((u - st.u) * std::cos(a) + (v - st.v) * std::sin(a) >= 0.0)
            h += st.height;
    }
    for (const ScIsland &is : s.islands) {
        double du = u - is.u, dv = v - is.v;
        if (du * du + dv * dv <= is.radius * is.radius)
            h += is.height;
    }
    return h;
}

void sf_height_map(const ScSurface &surface, int32_t frame_width, int32_t frame_height, int32_t x0, int32_t y0,
                   int32_t width, int32_t height, double *out)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double u, v;
            // Whole-frame size and offset keep a window's heights equal to the same pixels of a
            // full map.
            sf_coords(frame_width, frame_height, double(x0 + x), double(y0 + y), &u, &v);
            out[size_t(y) * size_t(width) + size_t(x)] = sf_height(surface, u, v);
        }
    }
}
