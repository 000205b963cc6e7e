#pragma once

#include <type_traits>
#include <utility>

namespace torquinal {

/// Counted shared handle: an object pointer and a separately allocated count
/// shared by every handle on the same object. The last release destroys the
/// object (through its virtual destructor where it has one). A handle made
/// with `PtrTo::borrow` has no count and never deletes.
template <class T>
class PtrTo {
public:
    PtrTo() noexcept = default;

    PtrTo(const PtrTo& other) noexcept : object_(other.object_), count_(other.count_)
    {
        if (count_ != nullptr) ++*count_;
    }

    PtrTo(PtrTo&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr))
    {
    }

    /// Shares a handle on a derived object. Only allowed where the object is
    /// destroyed correctly through a T pointer.
    template <class U>
        requires(!std::is_same_v<T, U> && std::is_convertible_v<U*, T*> &&
                 std::has_virtual_destructor_v<T>)
    PtrTo(const PtrTo<U>& other) noexcept : object_(other.object_), count_(other.count_)
    {
        if (count_ != nullptr) ++*count_;
    }

    ~PtrTo() { release(); }

    /// Assignment shares the other object; nothing happens when both hold the
    /// same object, otherwise the current object is released first.
    PtrTo& operator=(const PtrTo& other) noexcept
    {
        if (object_ == other.object_) return *this;
        PtrTo copy(other);
        swap(copy);
        return *this;
    }

    PtrTo& operator=(PtrTo&& other) noexcept
    {
        if (this != &other) {
            PtrTo moved(std::move(other));
            swap(moved);
        }
        return *this;
    }

    /// A handle on an object owned elsewhere; it never deletes.
    static PtrTo borrow(T* object) noexcept
    {
        PtrTo handle;
        handle.object_ = object;
        return handle;
    }

    /// Drops this handle's share; the last counted share destroys the object.
    void release() noexcept
    {
        if (count_ != nullptr && --*count_ == 0) {
            delete object_;
            delete count_;
        }
        object_ = nullptr;
        count_ = nullptr;
    }

    void swap(PtrTo& other) noexcept
    {
        std::swap(object_, other.object_);
        std::swap(count_, other.count_);
    }

    T* get() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    /// Number of counted handles sharing the object; 0 for an empty or borrowed handle.
    int use_count() const noexcept { return count_ != nullptr ? *count_ : 0; }

    friend bool operator==(const PtrTo& a, const PtrTo& b) noexcept { return a.object_ == b.object_; }

protected:
    template <class U>
    friend class PtrTo;

    T* object_ = nullptr;
    int* count_ = nullptr;
};

/// A `PtrTo` that takes a newly created heap object with a new count of 1.
template <class T>
class DynPtr : public PtrTo<T> {
public:
    DynPtr() noexcept = default;

    explicit DynPtr(T* object)
    {
        if (object == nullptr) return;
        try {
            this->count_ = new int(1);
        } catch (...) {
            delete object;
            throw;
        }
        this->object_ = object;
    }
};

/// Creates a T on the heap and returns the owning handle.
template <class T, class... Args>
DynPtr<T> make_dyn(Args&&... args)
{
    return DynPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace torquinal
