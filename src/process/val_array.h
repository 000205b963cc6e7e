#pragma once

#include <cstddef>
#include <vector>

namespace torquinal {

/// A numeric array with element-wise arithmetic: the rows of separator tables and the
/// partial results of their interpolation. Sums of arrays of different lengths first grow
/// the left operand with zeros to the length of the right one. Assignments and sums reuse
/// the storage already held, so an array sized once is not reallocated by arithmetic on
/// arrays of its length.
template <class T>
class ValArray {
public:
    ValArray() = default;
    explicit ValArray(std::size_t n, T value = T()) : values_(n, value) {}

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    T* data() { return values_.data(); }
    const T* data() const { return values_.data(); }
    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

    void assign(std::size_t n, T value) { values_.assign(n, value); }
    void reserve(std::size_t n) { values_.reserve(n); }
    void clear() { values_.clear(); }

    /// this = x other.
    void assign_scaled(const ValArray& other, T x)
    {
        values_.resize(other.size());
        for (std::size_t i = 0; i < other.size(); ++i) values_[i] = other.values_[i] * x;
    }
    /// this += x other, grown with zeros first when other is longer.
    void add_scaled(const ValArray& other, T x)
    {
        if (other.size() > size()) values_.resize(other.size(), T());
        for (std::size_t i = 0; i < other.size(); ++i) values_[i] += other.values_[i] * x;
    }

    ValArray& operator+=(const ValArray& other)
    {
        if (other.size() > size()) values_.resize(other.size(), T());
        for (std::size_t i = 0; i < other.size(); ++i) values_[i] += other.values_[i];
        return *this;
    }
    ValArray& operator*=(T x)
    {
        for (T& v : values_) v *= x;
        return *this;
    }
    ValArray& operator/=(T x)
    {
        for (T& v : values_) v /= x;
        return *this;
    }

    friend bool operator==(const ValArray& a, const ValArray& b) { return a.values_ == b.values_; }

private:
    std::vector<T> values_;
};

}  // namespace torquinal
