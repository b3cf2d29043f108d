// Internal ops behind console, timers, queueMicrotask, TextEncoder/TextDecoder
// and URL. They reach scripts only through the bootstrap script.

#include "platform/js_runtime/src/runtime_impl.h"
#include "platform/js_runtime/src/url.h"

namespace js_runtime {
namespace {

// Turns the arguments of script calls into C++ values, hands them to the runtime, V8 or the URL
// parser, and passes results back through `set_return`. The code here keeps no state of its own:
// timers and loop errors go to the `RuntimeImpl` reached through `call.impl()`. `web_ops` gathers
// the groups into one vector. An op that returns without setting a result gives the script null,
// which `url_parse` uses to report failure.
ConsoleLevel console_level(std::uint32_t level) {
    switch (level) {
        case 0: return ConsoleLevel::Debug;
        case 2: return ConsoleLevel::Warn;
        case 3: return ConsoleLevel::Error;
        // Level 1 is the ordinary case, and an unknown number lands here too, so the message is
        // still printed instead of being refused.
        default: return ConsoleLevel::Info;
    }
}

// The bytes of an ArrayBuffer, a typed array or a DataView.
std::string_view buffer_bytes(v8::Local<v8::Value> value) {
    // A view may cover only part of its buffer, so its own offset and length are applied. A view
    // of 4 bytes at offset 8 gives bytes 8 to 11, not the whole buffer. The result points into the
    // buffer's memory and owns nothing: it holds only while the buffer is alive and not detached.
    if (value->IsArrayBufferView()) {
        auto view = value.As<v8::ArrayBufferView>();
        auto store = view->Buffer()->GetBackingStore();
        return {static_cast<const char*>(store->Data()) + view->ByteOffset(), view->ByteLength()};
    }
    if (value->IsArrayBuffer()) {
        auto store = value.As<v8::ArrayBuffer>()->GetBackingStore();
        return {static_cast<const char*>(store->Data()), store->ByteLength()};
    }
    throw_type_error("expected a buffer source");
}

// Strict check for the decoder's fatal mode. Each pass reads one lead byte, gathers its
// continuation bytes into `cp`, then tests the finished code point, because well-formed bit
// patterns can still encode something forbidden. Empty input is valid.
bool valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        int extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's high bits give the number of bytes that follow, and its low bits start
        // the code point. A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up matches
        // none of the patterns and is refused.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        // `i + extra` is the index of the sequence's last byte, so a sequence cut off by the end
        // of the input fails here, before the loop below could read past it.
        if (i + extra >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. For E2 82 AC, `cp` goes from 0x2 to 0x82 to
            // 0x20AC, the euro sign.
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. C0 80 decodes to
        // 0, which fits in one byte, so its two-byte form is invalid; ED A0 80 decodes to 0xD800,
        // a surrogate.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

void add_console_ops(std::vector<OpDecl>& ops) {
    ops.push_back(OpDecl::sync_op("console_print", [](OpCall& call) {
        ConsoleLevel level = console_level(call.u32(0));
        // `text` does not convert: a value that is not a string comes out empty, where `string`
        // would give "42" for 42. The calling script therefore has to format its message into a
        // string first.
        std::string text = call.text(1);
        call.impl().console(level, text);
    }));
}

void add_timer_ops(std::vector<OpDecl>& ops) {
    // timer_start(callback, delay, repeat, ...args) -> id
    ops.push_back(OpDecl::sync_op("timer_start", [](OpCall& call) {
        v8::Local<v8::Function> callback = call.function(0);
        // A delay that is not a number counts as 0 and does not throw.
        double delay = call.arg(1)->IsNumber() ? call.arg(1).As<v8::Number>()->Value() : 0;
        bool repeat = call.boolean(2);
        // The extra arguments are held in global handles because local ones end with this call,
        // while the timer fires later and may repeat.
        std::vector<v8::Global<v8::Value>> args;
        for (int i = 3; i < call.length(); ++i) args.emplace_back(call.isolate(), call.arg(i));
        call.set_return(call.impl().add_timer(callback, std::move(args), delay, repeat));
    }));
    ops.push_back(OpDecl::sync_op("timer_clear", [](OpCall& call) {
        // `u32` throws a TypeError for values such as undefined or a string, so this test makes
        // clearing a timer with one of them a silent no-op.
        if (call.arg(0)->IsNumber()) call.impl().clear_timer(call.u32(0));
    }));
    ops.push_back(
        OpDecl::sync_op("queue_microtask", [](OpCall& call) { call.isolate()->EnqueueMicrotask(call.function(0)); }));
    // An error a script could not throw anywhere (a queued microtask's): reported by the loop.
    ops.push_back(OpDecl::sync_op("report_error", [](OpCall& call) {
        RuntimeImpl& rt = call.impl();
        rt.loop_errors.push_back(rt.value_error(call.context(), call.arg(0)));
    }));
}

void add_text_ops(std::vector<OpDecl>& ops) {
    ops.push_back(OpDecl::sync_op(
        "utf8_encode", [](OpCall& call) { call.set_return(make_byte_array(call.isolate(), call.string(0))); }));
    // utf8_decode(buffer, fatal, ignoreBOM) -> string
    ops.push_back(OpDecl::sync_op("utf8_decode", [](OpCall& call) {
        std::string_view bytes = buffer_bytes(call.arg(0));
        bool fatal = call.boolean(1);
        bool ignore_bom = call.boolean(2);
        // The check comes before the byte order mark is removed; the mark is itself valid UTF-8,
        // so it cannot cause a refusal.
        if (fatal && !valid_utf8(bytes)) throw_type_error("The encoded data was not valid for encoding utf-8");
        if (!ignore_bom && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        call.set_return(make_string(call.isolate(), bytes));
    }));
}

void add_url_ops(std::vector<OpDecl>& ops) {
    // url_parse(input, base?) -> [href, protocol, username, password, host, hostname,
    // port, pathname, search, hash, origin], or null when it does not parse.
    ops.push_back(OpDecl::sync_op("url_parse", [](OpCall& call) {
        std::string input = call.string(0);
        std::optional<url::Url> base;
        // Only undefined means that there is no base. A base that is given but does not parse
        // fails the whole call, even if the input is an absolute URL.
        if (!call.arg(1)->IsUndefined()) {
            base = url::parse(call.string(1));
            if (!base) return;  // null
        }
        std::optional<url::Url> parsed = url::parse(input, base ? &*base : nullptr);
        if (!parsed) return;
        const url::Url& u = *parsed;
        // The order is the contract with the script, which receives plain positions 0 to 10. An
        // empty query or fragment is returned as an empty string without its "?" or "#". A new
        // part also needs both counts of 11 below raised.
        std::string parts[] = {u.href(),
                               u.scheme + ":",
                               u.username,
                               u.password,
                               u.host_with_port(),
                               u.host,
                               u.port,
                               u.path,
                               u.query && !u.query->empty() ? "?" + *u.query : "",
                               u.fragment && !u.fragment->empty() ? "#" + *u.fragment : "",
                               u.origin()};
        v8::Local<v8::Array> out = v8::Array::New(call.isolate(), 11);
        for (std::uint32_t i = 0; i < 11; ++i)
            std::ignore = out->Set(call.context(), i, make_string(call.isolate(), parts[i]));
        call.set_return(out);
    }));
}

std::vector<OpDecl> RuntimeImpl::web_ops() {
    std::vector<OpDecl> ops;
    add_console_ops(ops);
    add_timer_ops(ops);
    add_text_ops(ops);
    add_url_ops(ops);
    add_fetch_ops(ops);
    add_storage_ops(ops);
    return ops;
}

}  // namespace js_runtime
