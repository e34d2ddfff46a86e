// The tests' tmux sessions one after another in one directory, as the
// progress tests make them: each starts, runs its command and leaves no
// server or socket behind when it ends.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/tmux_session.h"

class TmuxSessionTest : public TempDirTest {};

TEST_F(TmuxSessionTest, SessionsOneAfterAnotherEachStartAndEndTheirServer) {
  MARNOSCOPE_SKIP_WITHOUT(HaveTmux(), "needs tmux");
  // One session's end and the next one's start come straight after each
  // other; a server still on its way out must not take the next session.
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("session " + std::to_string(i));
    {
      TmuxSession session("(exit " + std::to_string(i % 3) + ")");
      ASSERT_TRUE(session.started());
      EXPECT_EQ(session.WaitForStatus(30), i % 3);
    }
    EXPECT_EQ(RunShell("ls -A").out, "");
  }
}
