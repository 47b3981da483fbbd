// The rider info text ("model|rider|bike|wheel|head\nnumber\nname"), the
// password proof, and the cutting of texts that came over the network.
#include <nettle/ripemd160.h>

#include "net/protocol.h"

namespace
{
// A file name from another machine: no path parts, nothing hidden, no
// control characters; anything else is dropped rather than mended.
std::string file_name_or_empty(const std::string &s)
{
    if (s.empty() || s.size() > static_cast<size_t>(rider_file_name_chars) || s[0] == '.')
        return "";
    // Unsigned, because a signed char would make bytes from 128 up negative and have them refused
    // as control characters.
    for (unsigned char c : s)
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':')
            return "";
    return s;
}

// Returns the text from *at to the next newline and moves *at past it. After the last line *at is
// text.size() + 1, so further calls return an empty string, and a missing number or name simply
// comes out empty.
std::string next_line(const std::string &text, size_t *at)
{
    if (*at > text.size())
        return "";
    size_t end = text.find('\n', *at);
    if (end == std::string::npos)
        end = text.size();
    std::string line = text.substr(*at, end - *at);
    *at = end + 1;
    return line;
}
} // namespace

std::string safe_text(const std::string &text, size_t bound)
{
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= bound || (c < 32 && c != '\t') || c == 127)
            break;
        out += static_cast<char>(c);
    }
    return out;
}

std::string format_rider_info(const RiderInfo &info, int room)
{
    std::string long_form = info.model + "|" + info.rider_texture + "|" + info.bike_texture + "|" +
                            info.wheel_texture + "|" + info.head_texture + "\n" + info.number + "\n" + info.name;
    if (static_cast<int>(long_form.size()) <= room)
        return long_form;
    // Without bars the whole first line is the model, and parse_rider_info reads the four textures
    // as empty.
    return info.model + "\n" + info.number + "\n" + info.name;
}

bool parse_rider_info(const std::string &text, RiderInfo *out)
{
    *out = {};
    size_t at = 0;
    std::string names = next_line(text, &at);
    std::string parts[5];
    size_t from = 0;
    // "a|b||d" gives "a", "b", "", "d" and an empty fifth part: after "d", from is 7, past the
    // size of 6, and the loop ends. Anything after a fifth bar is ignored.
    for (int i = 0; i < 5 && from <= names.size(); i++) {
        size_t bar = names.find('|', from);
        if (bar == std::string::npos)
            bar = names.size();
        parts[i] = names.substr(from, bar - from);
        from = bar + 1;
    }
    out->model = file_name_or_empty(parts[0]);
    out->rider_texture = file_name_or_empty(parts[1]);
    out->bike_texture = file_name_or_empty(parts[2]);
    out->wheel_texture = file_name_or_empty(parts[3]);
    out->head_texture = file_name_or_empty(parts[4]);
    // Each call moves at on, so the number must be read before the name.
    out->number = safe_text(next_line(text, &at), rider_number_chars);
    out->name = safe_text(next_line(text, &at), rider_name_chars);
    return !out->model.empty();
}

void password_proof(const std::string &password, uint32_t nonce, uint8_t out[4])
{
    if (password.empty()) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    ripemd160_ctx ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, password.size(), reinterpret_cast<const uint8_t *>(password.data()));
    // Spelled out byte by byte so that both ends hash the same four bytes whatever their own byte
    // order.
    uint8_t n[4] = {static_cast<uint8_t>(nonce), static_cast<uint8_t>(nonce >> 8), static_cast<uint8_t>(nonce >> 16),
                    static_cast<uint8_t>(nonce >> 24)};
    ripemd160_update(&ctx, 4, n);
    uint8_t digest[RIPEMD160_DIGEST_SIZE];
    ripemd160_digest(&ctx, sizeof digest, digest);
    // Digest bytes 0, 1, 2, 3 go out as 3, 2, 1, 0.
    for (int i = 0; i < 4; i++)
        out[i] = digest[3 - i];
}
