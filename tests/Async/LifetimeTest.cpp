/*
 * Checks that handlers made by whileAlive reach their owner until end() is called; after that a
 * handler runs its second function if it has one, or does nothing.
 */
#include "Async/Lifetime.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

// An owner whose handlers outlive it, as the app's long-lived objects hand theirs out.
struct Owner {
    // A reference to a list outside the owner, so the results can still be read once the owner is
    // gone.
    std::vector<std::string>& heard;
    Lifetime<Owner> lifetime{this};
};

} // namespace

TEST(Lifetime, HandlersReachTheOwnerOnlyWhileItLives) {
    std::vector<std::string> heard;
    std::vector<std::string> afterwards;
    Lifetime<Owner>::Weak weak;
    std::function<void(std::string)> handler;
    std::function<void(std::string)> plain;
    {
        Owner owner{heard};
        weak = owner.lifetime.weak();
        handler = owner.lifetime.whileAlive(
            [](Owner& self, const std::string& text) { self.heard.push_back(text); },
            [&afterwards](const std::string& text) { afterwards.push_back(text); });
        plain = owner.lifetime.whileAlive(
            [](Owner& self, const std::string& text) { self.heard.push_back("plain " + text); });
        EXPECT_EQ(weak.get(), &owner);
        handler("one");
        plain("one");

        owner.lifetime.end(); // as an owner's destructor does first
        // The owner still exists here, yet it already reads as gone: "two" goes to afterwards
        // because end() was called, not because of destruction.
        EXPECT_EQ(weak.get(), nullptr);
        handler("two");
    }
    EXPECT_TRUE(weak.expired());
    handler("three");
    // This handler has no second function, so the late call is dropped and heard gets no "plain
    // three".
    plain("three");
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "plain one"}));
    EXPECT_EQ(afterwards, (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(Lifetime<Owner>::Weak().get(), nullptr) << "an empty reference reads as gone";
}
