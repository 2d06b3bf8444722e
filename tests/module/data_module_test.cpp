/*
 * Tests TServerMethodDataModule: its start values, how SetClientInfo stores client details, and
 * how a TServerMethodClass builds separate module instances whose components keep creation order.
 */
#include "module/data_module.h"

#include <gtest/gtest.h>

#include "wire/errors.h"

namespace quitandeiro {
namespace {

class TNamed : public TComponent {};

class TSampleModule : public TServerMethodDataModule {
 public:
  TSampleModule() {
    CreateComponent<TNamed>("First");
    CreateComponent<TNamed>("Second");
  }
  std::string_view ClassName() const override { return "TSample"; }
};

TEST(DataModule, StartValues) {
  TServerMethodDataModule module;
  EXPECT_EQ(module.ClientWelcomeMessage(), "");
  EXPECT_EQ(module.Encoding, esUtf8);
  EXPECT_EQ(module.ServerAuthOptions, nullptr);
  EXPECT_EQ(module.ClientInfo().ip(), "0.0.0.0");
  EXPECT_EQ(module.ClientInfo().ipVersion(), "");
  EXPECT_EQ(module.ClientInfo().UserAgent(), "Undefined");
  EXPECT_EQ(module.ClientInfo().port(), 0);
  EXPECT_FALSE(module.OnReplyEvent);
}

TEST(DataModule, ClientInfoTrimsOnlyAddressesAndAgent) {
  TServerMethodDataModule module;
  // SetClientInfo trims the address, IP version and user agent but stores the base request and
  // request untouched.
  module.SetClientInfo(" 10.0.0.1 ", " 4\t", " curl/8 ", " /base ", " /req ", 5050);
  const TRestClientInfo& info = module.ClientInfo();
  EXPECT_EQ(info.ip(), "10.0.0.1");
  EXPECT_EQ(info.ipVersion(), "4");
  EXPECT_EQ(info.UserAgent(), "curl/8");
  EXPECT_EQ(info.BaseRequest(), " /base ");
  EXPECT_EQ(info.Request(), " /req ");
  EXPECT_EQ(info.port(), 5050);
  EXPECT_EQ(info.Token(), "");
  module.SetClientWelcomeMessage("ola");
  EXPECT_EQ(module.ClientWelcomeMessage(), "ola");
}

TEST(DataModule, ComponentsInCreationOrder) {
  const TServerMethodClass cls = TServerMethodClass::Of<TSampleModule>("TSample");
  EXPECT_TRUE(cls.Assigned());
  const auto a = cls.Create();
  const auto b = cls.Create();
  ASSERT_EQ(a->Components().size(), 2u);
  EXPECT_EQ(a->Components()[0]->Name(), "First");
  // FindComponent matches names in any letter case and returns nullptr when none matches.
  EXPECT_EQ(a->FindComponent("second"), a->Components()[1]);
  EXPECT_EQ(a->FindComponent("third"), nullptr);
  EXPECT_NE(a->Components()[0], b->Components()[0]);  // instances share no component
  EXPECT_EQ(a->ClassName(), "TSample");
  // A default TServerMethodClass is unassigned, and Create on it throws.
  EXPECT_THROW(TServerMethodClass().Create(), Exception);
}

}  // namespace
}  // namespace quitandeiro
