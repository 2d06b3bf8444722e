// Parameters decipher their text values through the installed cipher when their switch is on.
#include <gtest/gtest.h>

#include "crypto/cripto.h"
#include "wire/params.h"

namespace quitandeiro {
namespace {

TEST(ParamCipher, TextValuesDecipherWhenTheSwitchIsOn) {
  InstallCripto();
  TCripto cripto;
  cripto.SetKey("chave de teste");
  const std::string secret = cripto.Encrypt("Ol\xC3\xA1 segredo");

  TWsParams list;
  TJSONParam& p = list.CreateParam("entrada", secret);
  EXPECT_EQ(p.AsString(), secret);  // switch off: the text as it came
  list.SetCriptOptions(true, "chave de teste");
  EXPECT_EQ(p.AsString(), "Ol\xC3\xA1 segredo");
  EXPECT_EQ(p.GetVariantValue().ToText(), "Ol\xC3\xA1 segredo");

  // A list hands its switch and key to the parameters added later.
  list.CriptOptions = {true, "chave de teste"};
  TJSONParam& q = list.CreateParam("outra", secret);
  EXPECT_EQ(q.AsString(), "Ol\xC3\xA1 segredo");

  // Non-text kinds are never deciphered.
  TJSONParam& n = list.CreateParam("n");
  n.SetAsInteger(12);
  EXPECT_EQ(n.AsInteger(), 12);

  // A switch without a key is an error, not the undeciphered text.
  list.SetCriptOptions(true, "");
  EXPECT_THROW(p.AsString(), EWsDCP_cipher);
}

}  // namespace
}  // namespace quitandeiro
