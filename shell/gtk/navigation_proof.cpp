/*
 * Supplies the random bytes for the server's key and for the extension's challenges, computes the
 * HMAC-SHA256 answer that a key gives to a challenge, and compares two answers by looking at every
 * byte rather than stopping at the first one that differs.
 */
#include "navigation_proof.hpp"

#include <glib.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>

namespace shell::gtk::navigation_proof {

std::optional<Bytes> random_bytes(std::size_t count) {
  Bytes bytes(count);
  std::size_t filled = 0;
  while (filled < count) {
    // getrandom may fill fewer bytes than asked, so the loop goes on from `filled` until all
    // `count` are in. A signal (EINTR) only retries, and any other error gives nothing. A count of
    // 0 never calls it and yields an empty vector.
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

Bytes answer(const Bytes& key, const Bytes& challenge) {
  const std::unique_ptr<GHmac, decltype(&g_hmac_unref)> hmac(
      g_hmac_new(G_CHECKSUM_SHA256, key.data(), key.size()), &g_hmac_unref);
  g_hmac_update(hmac.get(), challenge.data(), static_cast<gssize>(challenge.size()));
  Bytes digest(static_cast<std::size_t>(g_checksum_type_get_length(G_CHECKSUM_SHA256)));
  gsize length = digest.size();
  g_hmac_get_digest(hmac.get(), digest.data(), &length);
  digest.resize(length);
  return digest;
}

bool same_answer(const Bytes& given, const Bytes& expected) {
  if (given.size() != expected.size()) {
    return false;
  }
  // OR-ing every byte's XOR makes the loop run over all bytes whatever matches. The result is 0
  // only when each pair is equal: {1,2} against {1,3} leaves 1.
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<std::uint8_t>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace shell::gtk::navigation_proof
