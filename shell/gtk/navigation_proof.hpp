// How the web process extension makes sure that the navigation server it reached is the program
// that started it. The program makes a random key at start and gives it to its web processes in
// the extension's initialisation data, which WebKit carries over its own channel, never the
// socket. Once connected, the extension sends a fresh random challenge (Prove, in
// navigation_protocol.hpp) and takes the server only when the answer is the key's HMAC-SHA256 of
// that challenge: a server that is not the program has neither the key nor a way to learn it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace shell::gtk::navigation_proof {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t KEY_SIZE = 32;
inline constexpr std::size_t CHALLENGE_SIZE = 32;

/// `count` bytes from the kernel's random source, or nothing when it gives none.
std::optional<Bytes> random_bytes(std::size_t count);

/// The answer to `challenge` that only a holder of `key` can give.
Bytes answer(const Bytes& key, const Bytes& challenge);

/// Whether `given` is `expected`, in a time that does not depend on where they differ.
bool same_answer(const Bytes& given, const Bytes& expected);

}  // namespace shell::gtk::navigation_proof
