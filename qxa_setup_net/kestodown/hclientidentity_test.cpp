#include "qxa_setup_net/kestodown/hclientidentity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "hinifile.h"
#include "test_tempdir.h"

TEST(ClientIdentity, AgentFileWinsThenOwnFileIsKeptOrMade) {
  TestTempDir dir;
  const HString agent = dir.Str("agent.arc");
  const HString own = dir.Str("Log") + HString(u"/own.arc");
  int machine_calls = 0;
  auto machine = [&] {
    ++machine_calls;
    return HString(u"11111111-2222-3333-4444-555555555555");
  };
  // Nothing there: a new identity, written to the installer's own file and reused.
  const HString made = ClientIdentityFrom(agent, own, machine);
  EXPECT_FALSE(made.IsEmpty());
  EXPECT_EQ(0, machine_calls);
  EXPECT_EQ(made, ClientIdentityFrom(agent, own, machine));
  HIniFile ini(own);
  ASSERT_EQ(0, ini.Load());
  HString stored;
  ASSERT_EQ(0, ini.GetString(HString(u"Main"), HString(u"UUID"), stored));
  EXPECT_EQ(made, stored);
  // The agent's identifier file present: the machine identifier.
  std::ofstream(dir.path() / "agent.arc") << "[Main]\n";
  EXPECT_EQ(HString(u"11111111-2222-3333-4444-555555555555"), ClientIdentityFrom(agent, own, machine));
  EXPECT_EQ(1, machine_calls);
}
