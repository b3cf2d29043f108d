// `fetch`: each request runs libcurl on its own worker thread; the response is
// posted back and settles the promise on the runtime's thread.

#include <curl/curl.h>

#include <atomic>
#include <cstring>

#include "platform/js_runtime/src/runtime_impl.h"
#include "platform/js_runtime/src/url.h"

namespace js_runtime {
namespace {

// Holds plain copies of the script's values, so the worker thread never needs the isolate to read
// its request.
struct FetchRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

// Header names are lower case, and repeated headers stay separate entries in the order received.
struct FetchResponse {
    long status = 0;
    std::string status_text;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// What the libcurl callbacks of one transfer share through their user pointer. The flag belongs to
// the runtime, so setting it cancels all of its transfers.
struct Transfer {
    FetchResponse response;
    std::shared_ptr<std::atomic<bool>> cancel;
    bool body_too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // A body is kept whole, so an endless one would take all memory: stop at the limit.
    if (bytes > kFetchBodyLimit - transfer.response.body.size()) {
        // Tells `perform` why the transfer failed; libcurl itself would only report a write error.
        transfer.body_too_large = true;
        return 0;  // ends the transfer
    }
    transfer.response.body.append(data, bytes);
    return bytes;
}

std::string trim(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// libcurl passes one complete header line per call, including the status line and the closing
// blank line, which has no colon and is skipped.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& response = static_cast<Transfer*>(user)->response;
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or a 100 Continue): start afresh.
        response.headers.clear();
        // The reason phrase follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found".
        // The status number is not taken from here but from libcurl at the end.
        std::size_t first = line.find(' ');
        std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        response.status_text = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
        return size * count;
    }
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name = trim(line.substr(0, colon));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        response.headers.emplace_back(std::move(name), trim(line.substr(colon + 1)));
    }
    return size * count;
}

// A nonzero result makes libcurl abort. It calls this regularly even while no data moves, so a
// stalled transfer can be cancelled as well.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

// Runs on the worker thread.
void perform(const FetchRequest& request, Transfer& transfer, std::string& error) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "could not start a transfer";
        return;
    }
    // Must outlive the handle's use. It starts zeroed so that an empty buffer means libcurl left
    // no detail.
    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The op checks only the first URL's scheme; this holds redirects to the same two.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    // Keeps libcurl from using signals for timeouts, which do not work reliably in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Bounds connecting only. A slow response runs on until it ends or is cancelled.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // Setting the method name alone would leave libcurl waiting for a body that a HEAD response
    // does not have.
    if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (request.body) {
        // libcurl does not copy these bytes, so `request` has to stay alive and unchanged until
        // the transfer ends. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // The progress callback, and with it cancellation, works only when progress is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    CURLcode code = curl_easy_perform(curl);
    // Tested before the result code, because stopping in `on_body` also makes that code a failure.
    if (transfer.body_too_large) {
        error = "the response body is larger than " + std::to_string(kFetchBodyLimit >> 20) + " MB";
    } else if (code != CURLE_OK) {
        error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
        // The string belongs to the handle, so it is copied before the cleanup below.
        char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        transfer.response.url = effective ? effective : request.url;
    }
    // The handle refers to this list during the transfer, so it is freed only afterwards.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

// Creates V8 objects, so it has to run on the runtime's thread; the worker hands it over through
// `deferred`. Headers become an array of [name, value] pairs, which keeps duplicates.
v8::Local<v8::Value> response_value(v8::Isolate* isolate, v8::Local<v8::Context> ctx, FetchResponse& response) {
    v8::Local<v8::Object> out = v8::Object::New(isolate);
    std::ignore =
        out->Set(ctx, make_string(isolate, "status"), v8::Number::New(isolate, static_cast<double>(response.status)));
    std::ignore = out->Set(ctx, make_string(isolate, "statusText"), make_string(isolate, response.status_text));
    std::ignore = out->Set(ctx, make_string(isolate, "url"), make_string(isolate, response.url));
    v8::Local<v8::Array> headers = v8::Array::New(isolate, static_cast<int>(response.headers.size()));
    for (std::uint32_t i = 0; i < response.headers.size(); ++i) {
        v8::Local<v8::Array> pair = v8::Array::New(isolate, 2);
        std::ignore = pair->Set(ctx, 0, make_string(isolate, response.headers[i].first));
        std::ignore = pair->Set(ctx, 1, make_string(isolate, response.headers[i].second));
        std::ignore = headers->Set(ctx, i, pair);
    }
    std::ignore = out->Set(ctx, make_string(isolate, "headers"), headers);
    std::ignore = out->Set(ctx, make_string(isolate, "body"), make_byte_array(isolate, response.body));
    return out;
}

}  // namespace

void add_fetch_ops(std::vector<OpDecl>& ops) {
    // fetch(method, url, [[name, value]...], body: string | buffer | null) -> response
    ops.push_back(OpDecl::async_op("fetch", [](OpCall& call, Deferred deferred) {
        // The whole request is checked and copied before the worker starts, so a bad argument
        // throws without leaving a thread behind.
        FetchRequest request;
        request.method = call.string(0);
        // Parsed without a base, so a relative URL is refused.
        std::optional<url::Url> target = url::parse(call.string(1));
        if (!target) throw_type_error("Invalid URL: " + call.string(1));
        if (target->scheme != "http" && target->scheme != "https")
            throw_type_error("fetch: the scheme \"" + target->scheme + ":\" is not supported");
        // A fragment is not part of an HTTP request.
        target->fragment.reset();
        request.url = target->href();
        v8::Local<v8::Array> headers = call.array(2);
        for (std::uint32_t i = 0; i < headers->Length(); ++i) {
            v8::Local<v8::Value> pair;
            // An empty result means that script code threw, for instance in a getter, and its
            // exception is already pending.
            if (!headers->Get(call.context(), i).ToLocal(&pair)) throw ExceptionPending();
            v8::Local<v8::Array> entry = to_array(pair);
            v8::Local<v8::Value> name, value;
            if (!entry->Get(call.context(), 0).ToLocal(&name) || !entry->Get(call.context(), 1).ToLocal(&value))
                throw ExceptionPending();
            std::string header_name = to_string(call.isolate(), call.context(), name);
            std::string header_value = to_string(call.isolate(), call.context(), value);
            // Name and value are joined into one line later: a line break would begin another
            // header, and a colon in the name would move the split.
            if (header_name.find_first_of("\r\n:") != std::string::npos ||
                header_value.find_first_of("\r\n") != std::string::npos)
                throw_type_error("fetch: invalid header " + header_name);
            request.headers.emplace_back(std::move(header_name), std::move(header_value));
        }
        v8::Local<v8::Value> body = call.arg(3);
        if (body->IsString()) {
            request.body = call.string(3);
        } else if (body->IsArrayBufferView()) {
            auto view = body.As<v8::ArrayBufferView>();
            // Copies only the part the view covers, so 4 bytes viewed in a 16-byte buffer send 4.
            // Script may change the buffer while the worker runs, hence the copy.
            request.body = std::string(view->ByteLength(), '\0');
            view->CopyContents(request.body->data(), view->ByteLength());
        } else if (!body->IsNullOrUndefined()) {
            throw_type_error("fetch: unsupported body");
        }

        RuntimeImpl& rt = call.impl();
        // Set as the worker's last step, after the promise has been dealt with, so joining a
        // thread whose flag is set hardly waits.
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto cancel = rt.fetch_cancel;
        std::thread worker([request = std::move(request), deferred = std::move(deferred), done, cancel]() mutable {
            // Shared because the resolve callback runs later, when the worker may already have
            // ended.
            auto transfer = std::make_shared<Transfer>();
            transfer->cancel = cancel;
            std::string error;
            perform(request, *transfer, error);
            // `perform` leaves `error` empty only on success, so this alone decides the outcome.
            if (!error.empty()) {
                deferred.reject(ErrorKind::TypeError, "fetch failed: " + error);
            } else {
                deferred.resolve([transfer](v8::Isolate* isolate, v8::Local<v8::Context> ctx) {
                    return response_value(isolate, ctx, transfer->response);
                });
            }
            done->store(true);
        });
        // The thread has to be kept so it can be joined: destroying a `std::thread` that is still
        // joinable ends the process.
        rt.fetches.push_back(FetchWorker{std::move(worker), done});
    }));
}

void stop_fetches(RuntimeImpl& rt) {
    // Set before joining, as otherwise each join would wait for its transfer to finish by itself.
    // It is not cleared here, so a fetch that shares the flag afterwards is aborted too.
    rt.fetch_cancel->store(true);
    for (FetchWorker& worker : rt.fetches) worker.thread.join();
    rt.fetches.clear();
}

}  // namespace js_runtime
