/*
 * Computes and checks the proof in two VMPC passes: the identity is encrypted under itself with
 * the proof constant as IV, then that result under itself with the challenge as IV.
 */
#include "bridge_handshake.h"

#include <algorithm>
#include <string_view>

#include "common/vmpc.h"

namespace nerim {

std::array<std::uint8_t, 8> proofIv(std::uint64_t proofConstant) {
    std::array<std::uint8_t, 8> iv{};
    for (std::size_t i = 0; i < iv.size(); ++i) {
        iv[i] = static_cast<std::uint8_t>(proofConstant >> (8 * i));
    }
    return iv;
}

HandshakeId handshakeAnswer(const HandshakeId& id, const Challenge& challenge,
                            std::uint64_t proofConstant) {
    const auto iv = proofIv(proofConstant);
    HandshakeId t1 = id;
    vmpcCrypt(t1, id, iv);
    // A copy, because t1 must stay intact as the key while the buffer is overwritten.
    HandshakeId answer = t1;
    vmpcCrypt(answer, t1, challenge);
    return answer;
}

bool handshakeAnswerMatches(const HandshakeId& id, const Challenge& challenge,
                            const HandshakeId& answer, std::uint64_t proofConstant) {
    const auto iv = proofIv(proofConstant);
    HandshakeId t1 = id;
    vmpcCrypt(t1, id, iv);
    HandshakeId plain = answer;
    // The same key and IV decrypt again, so the passes are undone in reverse order: challenge
    // first, then constant.
    vmpcCrypt(plain, t1, challenge);
    vmpcCrypt(plain, id, iv);
    return plain == id;
}

HandshakeId handshakeIdFrom(std::string_view text) {
    HandshakeId id{};
    std::copy_n(text.begin(), std::min(text.size(), id.size()), id.begin());
    return id;
}

}  // namespace nerim
