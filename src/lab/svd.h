#pragma once

namespace torquinal {

// Dense matrices here are arrays of doubles in column order: element (i, j)
// of an m x n matrix is at i + j m, so every column is contiguous.

/// Singular value decomposition A = U diag(w) V^T of an m x n matrix by the
/// Golub-Reinsch method (Householder bidiagonalisation, then implicit-shift QR
/// sweeps on the bidiagonal matrix). A is overwritten by U (m x n, orthonormal
/// columns when m >= n), V (n x n) and w (n values, not sorted, never negative
/// once converged) are outputs. Each singular value gets at most 30 sweeps;
/// the result is the number of singular values that did not converge in them
/// (0 on success), and an unconverged value is left as the sweeps made it.
int svd_decompose(double* A, double* V, double* w, int m, int n);

/// Least-squares solution x (n values) = V diag(1/w) U^T b of a decomposed
/// system, where each w that is exactly 0 contributes nothing; callers zero
/// the singular values they want dropped before the call. Allocates nothing.
void svd_solve(const double* U, const double* V, const double* w, const double* b, double* x,
               int m, int n);

/// sqrt(a^2 + b^2) without destructive overflow or underflow.
double hypot_safe(double a, double b);

}  // namespace torquinal
