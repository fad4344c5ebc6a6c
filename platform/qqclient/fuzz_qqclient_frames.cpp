// Fuzz target: any bytes as a OneBot frame, as a CQ-code string, and as an
// outgoing text. Nothing may crash, leak or read out of bounds.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qqclient/FrameParser.h"
#include "qqclient/MessageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelvane::qqclient;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Frame frame = ParseFrame(bytes);
    if (frame.kind == Frame::Kind::kEvent) {
        for (const Segment& s : frame.event.segments) (void)s.text.size();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Segment> segments = ParseCqString(text);
    (void)segments.size();
    (void)CqUnescape(text);
    (void)BuildOutgoingSegments(text);
    return 0;
}
