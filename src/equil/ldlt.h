#pragma once

namespace torquinal {

// Packed symmetric storage of an n x n matrix: the lower triangle row by row,
// so element (i, j), j <= i, sits at i(i+1)/2 + j and the diagonal of row i at
// i(i+3)/2; n(n+1)/2 doubles in all.

/// Factorises the packed symmetric matrix A = L D L^T in place, without
/// pivoting or scaling. Afterwards the strictly lower positions hold L (its
/// unit diagonal is implied) and each diagonal position holds 1/D_i, or 0 when
/// D_i is exactly 0, so a zero pivot drops its direction from the solve.
/// pmin receives the smallest pivot (signed), pabs the smallest |D_i|; the
/// caller judges the factor by them. For n < 1 nothing is read or written and
/// both are 0. Allocates nothing.
void ldlt_factor_packed(double* A, double& pmin, double& pabs, int n);

/// Solves A x = b in place (b becomes x) with the factor F made by
/// ldlt_factor_packed. Nothing happens for n < 1. Allocates nothing.
void ldlt_solve_packed(const double* F, double* b, int n);

/// Weighted linearised least-squares fit of
///   y(x) = (a_0 + a_1 x + ... + a_p x^p) / (1 + b_1 x + ... + b_q x^q)
/// to m points: minimises sum_i w_i^2 (sum_j a_j x_i^j - y_i sum_k b_k x_i^k - y_i)^2.
/// Negative p or q count as 0. c receives p + 1 + q coefficients
/// a_0..a_p, b_1..b_q. Points of weight exactly 0 do not count; when fewer
/// points count than coefficients, or the normal equations are nearly
/// singular (smallest pivot magnitude at most 1000 x 2^-52), the larger degree
/// is lowered (the denominator's on a tie) and the dropped coefficients are 0.
/// Without any counting point every coefficient is 0.
void fit_rational_least_squares(const double* x, const double* y, const double* w, int m,
                                int p, int q, double* c);

}  // namespace torquinal
