// The challenge-response of the relay and direct handshakes: both sides prove that they
// know the proof constant without sending it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace nerim {

using HandshakeId = std::array<std::uint8_t, 16>;
using Challenge = std::array<std::uint8_t, 8>;

// The constant as an IV: its 8 bytes, least significant first.
std::array<std::uint8_t, 8> proofIv(std::uint64_t proofConstant);
// What the side that names the identity sends after the challenge.
HandshakeId handshakeAnswer(const HandshakeId& id, const Challenge& challenge,
                            std::uint64_t proofConstant);
// Undoes the answer and compares all 16 bytes with the identity.
bool handshakeAnswerMatches(const HandshakeId& id, const Challenge& challenge,
                            const HandshakeId& answer, std::uint64_t proofConstant);
// The 16 wire bytes of an identity text: its first 16 characters, zeros after a shorter one.
HandshakeId handshakeIdFrom(std::string_view text);

}  // namespace nerim
