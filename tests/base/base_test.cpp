#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/errors.h"
#include "base/num_constants.h"

namespace torquinal {
namespace {

// The tolerances are written as the expressions that define them; these are the values the
// solvers were tuned with, to the last bit.
static_assert(kDoubleEpsilon == 2.220446049250313e-16);
static_assert(machine_tolerance == 9.992007221626409e-16);
static_assert(root_tie_tolerance == 1.2490009027033011e-14);
static_assert(wide_tolerance == 2.4980018054066022e-14);
static_assert(rr_tol == machine_tolerance && split_tol == root_tie_tolerance && conv_tol == wide_tolerance);
static_assert(amount_floor * amount_floor == 0x1p-1022);  // sqrt(DBL_MIN)
static_assert(p_limit == 10132500000.0);
static_assert(kStandardPressure == 101325.0);

TEST(NumConstants, derived_tolerances_follow_from_the_epsilon)
{
    EXPECT_EQ(rel_eps * rel_eps, kDoubleEpsilon);
    EXPECT_EQ(num_limits.sqrt_eps, rel_eps);
    EXPECT_EQ(tpd_accept, std::pow(4.5 * 0x1p-52, 0.6));
    EXPECT_EQ(ln_k_span, 2.0 * trivial_span);
    EXPECT_EQ(ln_k_span, 100.0 * ln_k_same);
    // exp stays a finite normal number over the clamped range.
    EXPECT_TRUE(std::isnormal(std::exp(num_limits.ln_tiny)));
    EXPECT_TRUE(std::isfinite(std::exp(num_limits.ln_huge)));
}

struct NoStream : DataFault {
    NoStream() : DataFault("NoStream") {}
    std::string meaning() const override { return "There was no stream."; }
};

TEST(DataFault, one_caught_by_its_base_names_itself)
{
    try {
        throw NoStream();
    } catch (const DataFault& fault) {
        EXPECT_STREQ(fault.what(), "NoStream");
        EXPECT_EQ(fault.meaning(), "There was no stream.");
        return;
    }
    FAIL() << "not caught as a DataFault";
}

}  // namespace
}  // namespace torquinal
