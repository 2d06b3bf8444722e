/*
 * Tests the holder that selects an authorization scheme and owns one option object for that
 * scheme, together with the token object's event name and copy rules. Switching schemes replaces
 * the owned object, so the accessors for other schemes return null. A refused scheme leaves the
 * current object in place, and the defaults carry no credentials and no token key.
 */
#include "service/auth_options.h"

#include <gtest/gtest.h>

#include <string>

#include "wire/errors.h"

namespace quitandeiro {
namespace {

// Bearer and token both expose TokenOptions, yet the dynamic_casts show they install objects of
// distinct classes.
TEST(AuthOptions, EachSchemeGetsItsOwnOptionObject) {
  TRestServerAuthOptionParams options;
  EXPECT_EQ(options.AuthorizationOption(), rstAONone);
  EXPECT_EQ(options.OptionParams(), nullptr);

  options.SetAuthorizationOption(rstAOBasic);
  ASSERT_NE(options.BasicOptions(), nullptr);
  EXPECT_EQ(options.TokenOptions(), nullptr);
  // No built-in credentials.
  EXPECT_TRUE(options.BasicOptions()->Username.empty());
  EXPECT_TRUE(options.BasicOptions()->Password.empty());

  options.SetAuthorizationOption(rstAOBearer);
  EXPECT_NE(dynamic_cast<TRestAuthOptionBearerServer*>(options.OptionParams()), nullptr);
  EXPECT_EQ(options.BasicOptions(), nullptr);
  ASSERT_NE(options.TokenOptions(), nullptr);
  EXPECT_TRUE(options.TokenOptions()->TokenHash.empty());  // no built-in token key

  options.SetAuthorizationOption(rstAOToken);
  EXPECT_NE(dynamic_cast<TRestAuthOptionTokenServer*>(options.OptionParams()), nullptr);

  options.SetAuthorizationOption(rstAONone);
  EXPECT_EQ(options.OptionParams(), nullptr);
}

// The same pointer must survive, so a failed switch neither replaces nor destroys the current
// object.
TEST(AuthOptions, OAuthIsRefusedAndChangesNothing) {
  TRestServerAuthOptionParams options;
  options.SetAuthorizationOption(rstAOToken);
  TRestAuthOptionParam* before = options.OptionParams();
  try {
    options.SetAuthorizationOption(rstOAuth);
    FAIL() << "rstOAuth was accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "It doesn''t work yet");
  }
  EXPECT_EQ(options.AuthorizationOption(), rstAOToken);
  EXPECT_EQ(options.OptionParams(), before);
}

// Empty and all-blank names throw and leave the default 'GetToken' in place.
TEST(AuthOptions, GetTokenEventCannotBeBlank) {
  TRestAuthOptionTokenServer token;
  EXPECT_EQ(token.GetTokenEvent(), "GetToken");
  for (const char* blank : {"", "  "}) {
    try {
      token.SetGetTokenEvent(blank);
      FAIL() << "accepted '" << blank << "'";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid GetTokenName");
    }
  }
  EXPECT_EQ(token.GetTokenEvent(), "GetToken");
  token.SetGetTokenEvent("NovoToken");
  EXPECT_EQ(token.GetTokenEvent(), "NovoToken");
}

// Type, algorithm, event name, hash, signature and lifetime are copied. Key and GetTokenRoutes
// keep the target's own defaults, 'token' and crAll.
TEST(AuthOptions, AssignCopiesTheTokenSettingsOnly) {
  TRestAuthOptionBearerServer source;
  source.TokenType = rstJWT;
  source.CryptType = rstRSA;
  source.SetGetTokenEvent("Entrar");
  source.TokenHash = "k";
  source.ServerSignature = "sig";
  source.LifeCycle = 5;
  source.Key = "chave";
  source.GetTokenRoutes = TWsRoutes{crPost};

  TRestAuthOptionTokenServer target;
  target.Assign(source);
  EXPECT_EQ(target.TokenType, rstJWT);
  EXPECT_EQ(target.CryptType, rstRSA);
  EXPECT_EQ(target.GetTokenEvent(), "Entrar");
  EXPECT_EQ(target.TokenHash, "k");
  EXPECT_EQ(target.ServerSignature, "sig");
  EXPECT_EQ(target.LifeCycle, 5);
  EXPECT_EQ(target.Key, "token");
  EXPECT_EQ(target.GetTokenRoutes, TWsRoutes{crAll});
}

}  // namespace
}  // namespace quitandeiro
