/*
 * Feeds one holder of a JSON document by sharing, assigning, setting and editing, and reads the
 * result back after these steps. Sharing lends the caller's document without a copy, while an edit
 * first makes a private one, so the published document stays as it was. A null pointer or anything
 * but an object reads back as an empty object. The second test keeps one hold throughout, so
 * leftovers of an earlier document would show.
 */
#include "presentation/shell/snapshot_hold.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/json_assign.hpp"

namespace qv {
namespace {

// The tick sets x as well, so doc(3) holds x 1.5 and a stale nested value shows up too.
Json doc(int tick) { return Json{{"tick", tick}, {"units", Json::array({Json{{"id", 1}, {"x", 0.5 * tick}}})}}; }

TEST(SnapshotHold, KeepsASharedDocumentAndCopiesItBeforeAnyWrite) {
    SnapshotHold hold;
    EXPECT_TRUE(hold.get().is_object());
    EXPECT_TRUE(hold.get().empty());
    const auto published = std::make_shared<const Json>(doc(1));
    hold.share(published);
    EXPECT_TRUE(hold.shared());
    // Equal addresses prove that sharing made no copy.
    EXPECT_EQ(&hold.get(), published.get());

    hold.edit()["tick"] = 99;
    EXPECT_FALSE(hold.shared());
    EXPECT_EQ(hold.get()["tick"], 99);
    EXPECT_EQ(hold.get()["units"], doc(1)["units"]);
    EXPECT_TRUE(JsonAssign::identical(*published, doc(1)));
}

TEST(SnapshotHold, EveryWayInHoldsExactlyWhatWasGiven) {
    const auto shared = [](const Json& j) { return std::make_shared<const Json>(j); };
    SnapshotHold hold;
    // Own copies, shared documents and anything but an object, in turns.
    hold.assign(doc(2));
    EXPECT_TRUE(JsonAssign::identical(hold.get(), doc(2)));
    hold.share(shared(doc(3)));
    EXPECT_TRUE(JsonAssign::identical(hold.get(), doc(3)));
    hold.assign(doc(4));
    EXPECT_FALSE(hold.shared());
    EXPECT_TRUE(JsonAssign::identical(hold.get(), doc(4)));
    hold.assign(doc(5));
    EXPECT_TRUE(JsonAssign::identical(hold.get(), doc(5)));
    hold.share(shared(Json::array({1, 2})));
    EXPECT_FALSE(hold.shared());
    EXPECT_EQ(hold.get(), Json::object());
    hold.share(shared(doc(6)));
    hold.share(nullptr);
    EXPECT_EQ(hold.get(), Json::object());
    hold.assign(Json("text"));
    EXPECT_EQ(hold.get(), Json::object());
    hold.set(doc(7));
    EXPECT_TRUE(JsonAssign::identical(hold.get(), doc(7)));
    hold.set(Json(3));
    EXPECT_EQ(hold.get(), Json::object());
}

}  // namespace
}  // namespace qv
