// SHA-256, HMAC-SHA256 and PBKDF2-HMAC-SHA256 against published vectors
// (FIPS 180 examples, RFC 4231, RFC 7914 section 11 and the RFC 6070-style
// SHA-256 set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/components/crypto/pbkdf2.h"

namespace {

// Writes two lowercase digits per byte, high half first, to match the spelling of the expected
// strings: 0x0b becomes "0b".
std::string Hex(const UINT8 *bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

TEST(Sha256, MatchesPublishedDigests) {
  struct Case {
    std::string Message;
    const char *Digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The lengths reach different padding paths. The 56-byte message leaves no room for the 0x80
  // byte and the 8-byte length in its 64-byte block (56 + 1 + 8 = 65), so padding spills into a
  // second one. A million bytes are exactly 15625 blocks, so the padding gets a block of its own.
  for (const Case &c : cases) {
    UINT8 digest[platform::kSha256DigestSize];
    platform::Sha256(c.Message.data(), c.Message.size(), digest);
    EXPECT_EQ(c.Digest, Hex(digest, sizeof(digest))) << c.Message.size();
  }
}

TEST(Sha256, PiecewiseUpdatesGiveTheSameDigest) {
  std::string message(200, 'x');
  // The factor 7 is odd, so the 200 values are all different modulo 256, and a byte lost, repeated
  // or moved at a split changes the message.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7);
  UINT8 whole[platform::kSha256DigestSize];
  platform::Sha256(message.data(), message.size(), whole);
  // The splits sit around the block edges: 55 is the longest message whose padding still fits in
  // one block, 64 and 128 end exactly on a block, and 63 and 65 lie on either side of one. Split 0
  // makes the first update empty, and 199 leaves one byte for the second.
  for (size_t split : {0, 1, 55, 56, 63, 64, 65, 128, 199}) {
    platform::Sha256Context context;
    platform::Sha256Init(&context);
    platform::Sha256Update(&context, message.data(), split);
    platform::Sha256Update(&context, message.data() + split, message.size() - split);
    UINT8 digest[platform::kSha256DigestSize];
    platform::Sha256Final(&context, digest);
    EXPECT_EQ(Hex(whole, sizeof(whole)), Hex(digest, sizeof(digest))) << split;
  }
}

TEST(HmacSha256, MatchesRfc4231) {
  struct Case {
    std::string Key;
    std::string Data;
    const char *Tag;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  // HMAC pads keys shorter than the 64-byte block with zeros, as for the 20-byte and 4-byte keys,
  // and hashes longer ones first, as for the 131-byte key.
  for (const Case &c : cases) {
    UINT8 tag[platform::kSha256DigestSize];
    platform::HmacSha256(c.Key.data(), c.Key.size(), c.Data.data(), c.Data.size(), tag);
    // Hex returns a std::string, so the comparison is by content and not by pointer.
    EXPECT_EQ(c.Tag, Hex(tag, sizeof(tag))) << c.Data;
  }
}

TEST(Pbkdf2HmacSha256, MatchesPublishedVectors) {
  struct Case {
    std::string Password;
    std::string Salt;
    UINT32 Iterations;
    size_t Size;
    const char *Key;
  } cases[] = {
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e3"
       "0bd509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1"
       "d078478f62b397f33c8d"},
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
  };
  // The sizes cover whole and partial output blocks of 32 bytes: 64 needs two blocks, while 40
  // takes one and the first 8 bytes of the next. Iteration counts 1 and 2 with the same password
  // and salt show that the second round is mixed in.
  for (const Case &c : cases) {
    std::vector<UINT8> key(c.Size);
    ASSERT_EQ(EFI_SUCCESS, platform::Pbkdf2HmacSha256(c.Password.data(), c.Password.size(), c.Salt.data(),
                                                      c.Salt.size(), c.Iterations, key.data(), key.size()));
    EXPECT_EQ(c.Key, Hex(key.data(), key.size())) << c.Password << " " << c.Iterations;
  }
}

// Each call spoils one argument and keeps the rest valid: zero iterations, no output buffer, then
// a null password and a null salt, each with a length of 1.
TEST(Pbkdf2HmacSha256, RefusesBadArguments) {
  UINT8 key[32];
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::Pbkdf2HmacSha256("p", 1, "s", 1, 0, key, sizeof(key)));
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::Pbkdf2HmacSha256("p", 1, "s", 1, 1, nullptr, sizeof(key)));
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::Pbkdf2HmacSha256(nullptr, 1, "s", 1, 1, key, sizeof(key)));
  EXPECT_EQ(EFI_INVALID_PARAMETER, platform::Pbkdf2HmacSha256("p", 1, nullptr, 1, 1, key, sizeof(key)));
}

TEST(ConstantTimeEqual, ComparesEveryByte) {
  const UINT8 a[4] = {1, 2, 3, 4};
  const UINT8 b[4] = {1, 2, 3, 5};
  EXPECT_TRUE(platform::ConstantTimeEqual(a, a, 4));
  EXPECT_FALSE(platform::ConstantTimeEqual(a, b, 4));
  // The arrays differ only in their fourth byte, so a size of 3 must leave it out, just as the
  // size of 4 above must reach it.
  EXPECT_TRUE(platform::ConstantTimeEqual(a, b, 3));
}

}  // namespace
