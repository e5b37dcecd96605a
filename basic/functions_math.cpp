// Mathematical built-in functions, the angle mode and rnd.
#include <cerrno>
#include <cmath>
#include <cstdint>

#include "basic/bic.h"
#include "basic/functions.h"
#include "basic/functions_internal.h"
#include "basic/random.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double &real_at(void *p) { return *static_cast<double *>(p); }
int32_t &int_at(void *p) { return *static_cast<int32_t *>(p); }

// A mathematics library result: an underflow to a finite value (ERANGE with a finite result) is
// accepted; a domain error, a pole or an overflow stops the statement.
double checked(int32_t id, double r)
{
    if (errno == ERANGE && std::isfinite(r))
        errno = 0;
    CheckMathResult(id);
    return r;
}

}  // namespace

void SetAngleDegrees()
{
    bic->angleIn = kPi / 180.0;
    bic->angleOut = 180.0 / kPi;
    bic->angleToDeg = 1.0;
}

void SetAngleRadians()
{
    bic->angleIn = 1.0;
    bic->angleOut = 1.0;
    bic->angleToDeg = 180.0 / kPi;
}

void ResetBuiltinState()
{
    SetAngleRadians();
    ClearPrintFormats();
}

int FuncMath0(int32_t id, void *result)
{
    switch (id) {
    case FN_DEG:
        SetAngleDegrees();
        return 1;
    case FN_RAD:
        SetAngleRadians();
        return 1;
    case FN_RND:
        // rnd and randomize share one generator (basic/random.h): the 32-bit linear congruential
        // generator of the C run-time library the dialect grew up with, state = state * 214013 +
        // 2531011 (mod 2^32), value = bits 16 to 30 of the state. It starts at seed 1, so a
        // program that never calls randomize sees the same sequence on every start, and
        // randomize with a seed repeats a sequence exactly.
        real_at(result) = BasicRandom() / 32767.0;
        return 1;
    default:
        return 0;
    }
}

int FuncMath1(int32_t id, void *result, void *a1)
{
    switch (id) {
    case FN_ABS:
        real_at(result) = std::fabs(real_at(a1));
        return 1;
    case FN_NEGATE:
        real_at(result) = -real_at(a1);
        return 1;
    case FN_INT:  // truncated toward zero; a Real beyond the Integer range is error 104
        int_at(result) = RealToIntInRange(real_at(a1));
        return 1;
    case FN_SGN: {
        double x = real_at(a1);
        int_at(result) = x < 0.0 ? -1 : x > 0.0 ? 1 : 0;
        return 1;
    }
    default:
        break;
    }

    switch (id) {
    case FN_ACS: case FN_ASN: case FN_ATN: case FN_COS: case FN_SIN: case FN_TAN: case FN_COSH:
    case FN_SINH: case FN_TANH: case FN_EXP: case FN_LGT: case FN_LOG: case FN_LOG2: case FN_SQR:
        break;
    default:
        return 0;  // not a Real argument: another family's id
    }
    const double x = real_at(a1);
    double r;
    switch (id) {
    case FN_ACS: r = checked(id, std::acos(x)) * bic->angleOut; break;
    case FN_ASN: r = checked(id, std::asin(x)) * bic->angleOut; break;
    case FN_ATN: r = checked(id, std::atan(x)) * bic->angleOut; break;
    case FN_COS: r = checked(id, std::cos(x * bic->angleIn)); break;
    case FN_SIN: r = checked(id, std::sin(x * bic->angleIn)); break;
    case FN_TAN: r = checked(id, std::tan(x * bic->angleIn)); break;
    case FN_COSH: r = checked(id, std::cosh(x)); break;
    case FN_SINH: r = checked(id, std::sinh(x)); break;
    case FN_TANH: r = checked(id, std::tanh(x)); break;
    case FN_EXP: r = checked(id, std::exp(x)); break;
    case FN_LGT: r = checked(id, std::log10(x)); break;
    case FN_LOG: r = checked(id, std::log(x)); break;
    case FN_LOG2: r = checked(id, std::log(x)) / std::log(2.0); break;
    case FN_SQR: r = checked(id, std::sqrt(x)); break;
    default:
        return 0;
    }
    real_at(result) = r;
    return 1;
}

int FuncMath2(int32_t id, void *result, void *a1, void *a2)
{
    if (id != FN_ATN2 && id != FN_MAX && id != FN_MIN)
        return 0;
    const double a = real_at(a1), b = real_at(a2);
    if (id == FN_ATN2)
        real_at(result) = checked(id, std::atan2(a, b)) * bic->angleOut;
    else if (id == FN_MAX)
        real_at(result) = a >= b ? a : b;
    else
        real_at(result) = b >= a ? a : b;
    return 1;
}
