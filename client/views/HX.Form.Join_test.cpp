// The test binary's stand-in for the user at the join window: windows made without a join link ask for a
// meeting while they are built, and nobody is there to answer. A test that wants the real window shows it
// with SetFormJoinAnswer(nullptr) and puts vxtest::CancelJoinWindow back afterwards.
#include "client/views/HX.Form.Join.h"

#include <gtest/gtest.h>

namespace vxtest {

TModalResult CancelJoinWindow(TFormJoin&) {
    return mrCancel;
}

namespace {

struct TJoinWindowAnswered : ::testing::Environment {
    void SetUp() override { SetFormJoinAnswer(CancelJoinWindow); }
    void TearDown() override { SetFormJoinAnswer(nullptr); }
};

const auto* const gJoinWindowAnswered = ::testing::AddGlobalTestEnvironment(new TJoinWindowAnswered);

} // namespace
} // namespace vxtest
