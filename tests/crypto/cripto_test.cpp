#include "crypto/cripto.h"

#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wire/encoding.h"

namespace quitandeiro {
namespace {

TCripto WithKey(std::string key) {
  TCripto cripto;
  cripto.SetKey(std::move(key));
  return cripto;
}

bool IsBase64Text(const std::string& text) {
  return text.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
         std::string::npos;
}

TEST(CriptoBase64, DecodesWholeGroupsOnly) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } cases[] = {
      {"", ""},
      {"Q", ""},  // shorter than a group
      {"QUI", ""},
      {"QUJD", "ABC"},
      {"QUJDRA", "ABC"},     // a tail of two gives nothing
      {"QUJDRA=", "ABC"},    // nor does a padded tail of three
      {"QUI=", "AB"},        // "=" fourth: two bytes
      {"QQ==", "A"},         // "=" third: one byte
      {"QQ=x", "A"},         // "=" third ends the group whatever follows
      {"QQ==QUJD", "AABC"},  // a padded group does not end the text
      {"QUI=QQ==", "ABA"},
      {"Q!JD", "@\002C"},                   // a foreign character counts as 0
      {"====", std::string_view("\0", 1)},  // "=" first or second is foreign, third pads
      {"/+/+", "\xFF\xEF\xFE"},
  };
  for (const auto& c : cases) EXPECT_EQ(CriptoBase64ToBytes(c.text), c.bytes) << "text: " << c.text;
}

TEST(TCripto, StartsOffWithoutKeyAndAssignCopiesBothFields) {
  TCripto source;
  EXPECT_FALSE(source.Use());
  EXPECT_EQ(source.Key(), "");

  source.SetUse(true);
  source.SetKey("segredo");
  TCripto copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.Use());
  EXPECT_EQ(copy.Key(), "segredo");
  EXPECT_EQ(copy.Encrypt("pedido 42"), source.Encrypt("pedido 42"));

  copy.Assign(copy);
  EXPECT_EQ(copy.Key(), "segredo");
}

void ExpectKeyNotSet(const TCripto& cripto) {
  for (const std::string_view value : {std::string_view(), std::string_view("texto")}) {
    try {
      cripto.Encrypt(value);
      ADD_FAILURE() << "Encrypt without a key";
    } catch (const EWsDCP_cipher& e) {
      EXPECT_STREQ(e.what(), "Cipher key is not set");
    }
    EXPECT_THROW(cripto.Decrypt(value), Exception);
  }
}

TEST(TCripto, WithoutKeyEncryptAndDecryptFail) {
  TCripto cripto;
  ExpectKeyNotSet(cripto);
  cripto.SetKey("x");
  EXPECT_NO_THROW(cripto.Encrypt("a"));
  cripto.SetKey("");
  ExpectKeyNotSet(cripto);
}

TEST(TCripto, RoundTripsCodePageTextsAtLengthOfFourPerThreeBytes) {
  const struct {
    std::string text;
    std::size_t ansi_bytes;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"ab", 2},
      {"abc", 3},
      {"Ol\xC3\xA1", 3},                          // "Olá": one byte for "á"
      {"\xE2\x82\xAC \xC5\xA0 \xE2\x80\x94", 5},  // "€ Š —": CP1252's own extras
      {std::string("a\0b", 3), 3},
      {std::string(1000, 'z'), 1000},
  };
  const TCripto cripto = WithKey("chave");
  for (const auto& c : cases) {
    const std::string cipher = cripto.Encrypt(c.text);
    EXPECT_EQ(cipher.size(), 4 * ((c.ansi_bytes + 2) / 3)) << c.text;
    EXPECT_TRUE(IsBase64Text(cipher)) << cipher;
    EXPECT_EQ(cripto.Decrypt(cipher), c.text);
  }
}

TEST(TCripto, IsDeterministicAndKeyedAndIgnoresUse) {
  const std::string text = "Rua das Flores, 123 - entrega urgente";
  TCripto a = WithKey("chave");
  const std::string first = a.Encrypt(text);
  EXPECT_EQ(a.Encrypt(text), first);
  EXPECT_EQ(WithKey("chave").Encrypt(text), first);
  a.SetUse(true);
  EXPECT_EQ(a.Encrypt(text), first);

  EXPECT_NE(WithKey("chavf").Encrypt(text), first);
  EXPECT_NE(WithKey("chave ").Encrypt(text), first);
  EXPECT_NE(WithKey("Chave").Encrypt(text), first);
  // Keys are ANSI bytes too: "ç" and "c" are different keys.
  EXPECT_NE(WithKey("a\xC3\xA7\xC3\xA3o").Encrypt(text), WithKey("acao").Encrypt(text));

  // A stream cipher from a fixed vector: a prefix enciphers to a prefix (by whole groups).
  EXPECT_EQ(a.Encrypt(text.substr(0, 12)), first.substr(0, 16));
}

TEST(TCripto, CharacterOutsideCodePageDoesNotSurvive) {
  const TCripto cripto = WithKey("chave");
  const std::string text = "\xE6\x97\xA5-x";  // a CJK character, then "-x"
  const std::string cipher = cripto.Encrypt(text);
  EXPECT_EQ(cipher.size(), 4u);  // one byte stands in for the character
  EXPECT_EQ(cripto.Decrypt(cipher), "?-x");
}

TEST(TCripto, DecryptChecksNothing) {
  const std::string text = "valor secreto do parametro";
  const std::string cipher = WithKey("certa").Encrypt(text);

  std::string garbled;
  ASSERT_NO_THROW(garbled = WithKey("errada").Decrypt(cipher));
  EXPECT_NE(garbled, text);
  EXPECT_FALSE(garbled.empty());

  const TCripto cripto = WithKey("certa");
  // Not Base64 at all: foreign characters decode as zero bits, one byte per three characters.
  std::string junk;
  ASSERT_NO_THROW(junk = cripto.Decrypt("!!!!@@@@"));
  EXPECT_FALSE(junk.empty());
  // A trailing partial group is ignored.
  EXPECT_EQ(cripto.Decrypt(cipher + "QQ"), text);
  // A non-ASCII character counts as one character of its group.
  EXPECT_EQ(cripto.Decrypt(cipher + "\xC3\xA1\xC3\xA1\xC3\xA1"), text);
}

TEST(TCripto, ObjectsWorkOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    expected.push_back(WithKey("chave" + std::to_string(t)).Encrypt("texto compartilhado"));

  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &expected, &mismatches] {
      const TCripto cripto = WithKey("chave" + std::to_string(t));
      for (int i = 0; i < 200; ++i) {
        const std::string cipher = cripto.Encrypt("texto compartilhado");
        if (cipher != expected[t] || cripto.Decrypt(cipher) != "texto compartilhado")
          ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// The same bytes through the openssl command line: SHA-256 of the key bytes as the AES-256 key,
// the AES-256-ECB block of zeros as the vector, then CFB-8.
class OpensslCrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("which openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl binary";
    std::string dir_template = (std::filesystem::temp_directory_path() / "cripto-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
    dir_ = dir_template;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  void Write(const char* name, std::string_view bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(bytes.data(), bytes.size());
  }

  std::string Read(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void Run(const std::string& args) const {
    ASSERT_EQ(std::system(("openssl " + args + " 2>/dev/null").c_str()), 0) << args;
  }

  // Base64 of the cipher bytes as openssl makes them.
  std::string Encipher(std::string_view key_bytes, std::string_view plain_bytes) const {
    Write("key", key_bytes);
    Write("zero", std::string(16, '\0'));
    Write("plain", plain_bytes);
    Run("dgst -sha256 -binary -out '" + Path("digest") + "' '" + Path("key") + "'");
    const std::string key_hex = BytesToHexText(Read("digest"));
    Run("enc -aes-256-ecb -nopad -nosalt -K " + key_hex + " -in '" + Path("zero") + "' -out '" +
        Path("iv") + "'");
    const std::string iv_hex = BytesToHexText(Read("iv"));
    Run("enc -aes-256-cfb8 -nosalt -a -A -K " + key_hex + " -iv " + iv_hex + " -in '" +
        Path("plain") + "' -out '" + Path("cipher") + "'");
    std::string cipher = Read("cipher");
    while (!cipher.empty() && (cipher.back() == '\n' || cipher.back() == '\r')) cipher.pop_back();
    return cipher;
  }

  std::filesystem::path dir_;
};

TEST_F(OpensslCrossCheck, MatchesOpensslCfb8) {
  const struct {
    std::string key;        // UTF-8, as the service holds it
    std::string key_bytes;  // the same key in CP1252
    std::string text;
    std::string text_bytes;
  } cases[] = {
      {"chave-secreta", "chave-secreta", "Ol\xC3\xA1", "Ol\xE1"},
      {"A\xC3\xA7\xC3\xA3o\xE2\x82\xAC", "A\xE7\xE3o\x80",
       "Pre\xC3\xA7o: 12,50 \xE2\x82\xAC \xE2\x80\x94 p\xC3\xA3o",
       "Pre\xE7o: 12,50 \x80 \x97 p\xE3o"},
      {"k", "k", std::string(100, 'q') + "!", std::string(100, 'q') + "!"},
  };
  for (const auto& c : cases) {
    const std::string expected = Encipher(c.key_bytes, c.text_bytes);
    ASSERT_FALSE(expected.empty());
    const TCripto cripto = WithKey(c.key);
    EXPECT_EQ(cripto.Encrypt(c.text), expected) << c.text;
    EXPECT_EQ(cripto.Decrypt(expected), c.text);
  }
}

}  // namespace
}  // namespace quitandeiro
