/*
 * Checks reference-counted handles by counting destructor calls in an int that outlives the
 * objects. Handles live in inner scopes, so the check after the closing brace sees the effect of
 * their destruction. Owning handles share one count, while a borrowed handle stands outside it.
 */
#include "base/ptr_to.h"

#include <gtest/gtest.h>

namespace torquinal {
namespace {

struct Base {
    explicit Base(int* d) : destroyed(d) {}
    virtual ~Base() { ++*destroyed; }
    int* destroyed;
};
struct Derived : Base {
    using Base::Base;
};

TEST(PtrToTest, last_release_destroys_once)
{
    int destroyed = 0;
    {
        DynPtr<Base> a(new Base(&destroyed));
        PtrTo<Base> b = a;
        EXPECT_EQ(a.use_count(), 2);
        a.release();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(b.use_count(), 1);
        // Here b is the sole owner, so dropping the old object before taking the new one would
        // delete it.
        b = b;  // self-assignment keeps the object
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(PtrToTest, assignment_releases_the_old_object_first)
{
    int first = 0;
    int second = 0;
    PtrTo<Base> a = DynPtr<Base>(new Base(&first));
    PtrTo<Base> b = DynPtr<Base>(new Base(&second));
    a = b;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.use_count(), 2);
}

TEST(PtrToTest, derived_objects_through_base_handles_and_borrowed_handles)
{
    int destroyed = 0;
    {
        PtrTo<Base> base = DynPtr<Derived>(new Derived(&destroyed));
        EXPECT_EQ(base.use_count(), 1);
    }
    EXPECT_EQ(destroyed, 1);
    Base local(&destroyed);
    {
        PtrTo<Base> borrowed = PtrTo<Base>::borrow(&local);
        PtrTo<Base> copy = borrowed;
        EXPECT_EQ(copy.get(), &local);
        // Two handles exist, yet the count is 0, since neither owns the local object.
        EXPECT_EQ(copy.use_count(), 0);
    }
    EXPECT_EQ(destroyed, 1);  // a borrowed handle never deletes
}

}  // namespace
}  // namespace torquinal
