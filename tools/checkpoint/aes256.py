"""AES-256 encryption (FIPS-197) in CBC mode, standard library only: the emulated checkpoint
checks the clients' password proof with it."""

SBOX = []


def _build_sbox():
    # Multiplicative inverse in GF(2^8), then the affine transform.
    def mul(a, b):
        r = 0
        while b:
            if b & 1:
                r ^= a
            a = ((a << 1) ^ 0x11B) if a & 0x80 else (a << 1)
            b >>= 1
        return r

    inverse = [0] * 256
    for a in range(1, 256):
        for b in range(1, 256):
            if mul(a, b) == 1:
                inverse[a] = b
                break
    for x in range(256):
        b = inverse[x]
        s = b
        for i in range(1, 5):
            s ^= ((b << i) | (b >> (8 - i))) & 0xFF
        SBOX.append(s ^ 0x63)


_build_sbox()


def _xtime(a):
    return ((a << 1) ^ 0x1B) & 0xFF if a & 0x80 else a << 1


def _expand(key):
    assert len(key) == 32
    words = [list(key[i:i + 4]) for i in range(0, 32, 4)]
    rcon = 1
    while len(words) < 60:
        t = list(words[-1])
        if len(words) % 8 == 0:
            t = [SBOX[b] for b in t[1:] + t[:1]]
            t[0] ^= rcon
            rcon = _xtime(rcon)
        elif len(words) % 8 == 4:
            t = [SBOX[b] for b in t]
        words.append([a ^ b for a, b in zip(words[-8], t)])
    return [sum(words[r * 4:r * 4 + 4], []) for r in range(15)]


def _encrypt_block(rounds, block):
    s = [a ^ b for a, b in zip(block, rounds[0])]
    for r in range(1, 15):
        s = [SBOX[b] for b in s]
        # Rows shift left by their index; the state is column-major.
        s = [s[(i + 4 * (i % 4)) % 16] for i in range(16)]
        if r != 14:
            out = []
            for c in range(4):
                a = s[4 * c:4 * c + 4]
                t = a[0] ^ a[1] ^ a[2] ^ a[3]
                out += [a[i] ^ t ^ _xtime(a[i] ^ a[(i + 1) % 4]) for i in range(4)]
            s = out
        s = [a ^ b for a, b in zip(s, rounds[r])]
    return bytes(s)


def encrypt_cbc(key, iv, data):
    """Zero-padded to whole blocks."""
    rounds = _expand(key)
    if len(data) % 16:
        data += bytes(16 - len(data) % 16)
    out, previous = b"", iv
    for i in range(0, len(data), 16):
        previous = _encrypt_block(rounds, bytes(a ^ b for a, b in zip(data[i:i + 16], previous)))
        out += previous
    return out


if __name__ == "__main__":
    # FIPS-197 appendix C.3.
    k = bytes(range(32))
    p = bytes.fromhex("00112233445566778899aabbccddeeff")
    assert encrypt_cbc(k, bytes(16), p).hex() == "8ea2b7ca516745bfeafc49904b496089"
    print("ok")
