// Logon password protection.
//
// At logon the server sends a session key encrypted under a hash of the user name and password.
// The client computes the same hash, decrypts the session key with it, encrypts the password
// under the session key and sends that as hex text, so the password never crosses the network in
// clear. The block cipher is DES (FIPS 46) in CBC mode (FIPS 81) with an all-zero initial vector.
//
// Every buffer that one of these steps makes may hold the password or a key derived from it, so
// TTCCryptBuffer wipes its memory before freeing it. None of the classes locks; an object is used
// by one thread at a time. Nothing here posts an error: a step that cannot allocate its result
// returns null, and the caller reports it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/nxobject.h"

// A counted, owned, zero-filled byte block whose memory is wiped before it is freed.
class TTCCryptBuffer : public NxObject {
 public:
  // A buffer of `length` zero bytes; null when memory is exhausted. The caller deletes it.
  static TTCCryptBuffer* create(std::uint32_t length);

  TTCCryptBuffer(const TTCCryptBuffer&) = delete;
  TTCCryptBuffer& operator=(const TTCCryptBuffer&) = delete;
  ~TTCCryptBuffer() override;

  // Replaces the contents by `length` zero bytes (the old bytes are wiped). On failure the buffer
  // keeps its old contents and NxFailure comes back.
  NxStatus resize(std::uint32_t length);

  std::uint32_t length() const { return m_length; }
  std::uint8_t* data() { return m_data; }
  const std::uint8_t* data() const { return m_data; }

 private:
  TTCCryptBuffer() = default;

  // Room for the keys, blocks and hashes of a logon, so that most buffers need no memory of their
  // own.
  static constexpr std::uint32_t InlineSize = 64;

  std::uint32_t m_length = 0;
  std::uint8_t* m_data = nullptr;  // m_inline or memory of its own
  std::uint8_t m_inline[InlineSize] = {};
};

// Overwrites `length` bytes with zeros in a way the compiler may not drop.
void ttcWipe(void* block, std::size_t length);

// A DES engine holding the two key schedules (encryption and decryption order) of one key.
// The parity bits of a key are ignored. The schedules are wiped when the engine is destroyed or
// given a new key.
class TTCNCrypt : public NxObject {
 public:
  static constexpr std::size_t BlockSize = 8;

  TTCNCrypt() = default;
  TTCNCrypt(const TTCNCrypt&) = delete;
  TTCNCrypt& operator=(const TTCNCrypt&) = delete;
  ~TTCNCrypt() override;

  // Makes both schedules from the 8-byte key.
  void setKey(const std::uint8_t* key);

  // CBC encryption of the whole blocks of `data` under the current key, starting from `iv` (8
  // bytes; null for an all-zero vector). Returns a new buffer holding every cipher block, or only
  // the last one when `lastBlockOnly` is set (8 zero bytes when there is no whole block); null
  // when memory is exhausted. Bytes past the last whole block are not encrypted.
  TTCCryptBuffer* encryptCBC(const std::uint8_t* data, std::uint32_t length, bool lastBlockOnly,
                             const std::uint8_t* iv = nullptr) const;

  // Sets `key` and decrypts the one 8-byte block in place.
  void decryptBlock(std::uint8_t* block, const std::uint8_t* key);

  // The DES block function: encrypts (or with `decrypt` decrypts) the 8-byte block in place under
  // the current key.
  void desBlock(std::uint8_t* block, bool decrypt) const;

 private:
  // The round keys, round 1 first (decryption takes them from the last), each as two words that
  // line its 6-bit groups up with the expansion of the right half: [0] the groups of S-boxes 1,
  // 3, 5, 7, [1] those of 2, 4, 6, 8.
  std::uint64_t m_schedule[16][2] = {};
};

// The steps of the logon password protection.
class TTCUcdnCrypt : public NxObject {
 public:
  static constexpr std::size_t KeySize = 8;
  // The publicly documented fixed key of the first hash pass; the server computes its stored
  // hash under the same key. It is only the default: setHashKey replaces it.
  static constexpr std::uint8_t DefaultHashKey[KeySize] = {0x01, 0x23, 0x45, 0x67,
                                                           0x89, 0xAB, 0xCD, 0xEF};

  TTCUcdnCrypt();
  ~TTCUcdnCrypt() override;

  // The key of the first hash pass (8 bytes), for servers set up with another one.
  void setHashKey(const std::uint8_t* key);
  const std::uint8_t* hashKey() const { return m_hashKey; }

  // The hash input: the user name and then the password, every byte as a 16-bit code, high byte
  // first, zero-filled to a multiple of 8 bytes. ASCII lower-case letters are upper-cased; bytes
  // of 200 and above take their code from the hash character table. A null text counts as empty.
  // Null when memory is exhausted or the texts are too long for a buffer.
  TTCCryptBuffer* buildHashInput(const char* user, const char* password) const;

  // The 8-byte password hash: the hash input encrypted in CBC mode under the hash key, then again
  // under the last cipher block of that pass; the last block of the second pass. Null on failure.
  TTCCryptBuffer* hashPassword(const char* user, const char* password) const;

  // The 8-byte session key: the 16 hex characters of `keyText` read as 8 bytes, decrypted once
  // under the 8-byte `hash`. Null when memory is exhausted, when the hash is not 8 bytes, or when
  // the text is not exactly 16 hex digits (a malformed reply of the server).
  TTCCryptBuffer* decryptSessionKey(const TTCCryptBuffer* hash, const char* keyText,
                                    std::size_t keyTextLength) const;

  // CBC encryption of `data` (a multiple of 8 bytes) under the 8-byte `key`, zero initial vector;
  // a buffer of the same length. Null on no memory or a key that is not 8 bytes.
  TTCCryptBuffer* encryptBuffer(const TTCCryptBuffer* data, const TTCCryptBuffer* key) const;

  // The password as typed (no case folding; null counts as empty), zero-filled to a multiple of
  // 8 bytes and encrypted under the session key. *padCount receives the number of zero bytes
  // added (0 to 7). Null on failure.
  TTCCryptBuffer* encryptPassword(const char* password, const TTCCryptBuffer* sessionKey,
                                  std::uint8_t* padCount) const;

  // The encrypted password text sent at logon: two upper-case hex digits per byte, high nibble
  // first, then one digit for `padCount`; no terminator (the buffer's length is the text's).
  // Null when memory is exhausted or padCount is above 15.
  TTCCryptBuffer* encryptedPasswordText(const TTCCryptBuffer* cipher, std::uint8_t padCount) const;

  // The value of a hex digit ('0'-'9', 'a'-'f', 'A'-'F'); any other character gives its own code.
  static int hexDigitValue(char c);
  // The upper-case hex digit of a value 0 to 15.
  static char hexDigit(unsigned value);

 private:
  std::uint8_t m_hashKey[KeySize];
};
