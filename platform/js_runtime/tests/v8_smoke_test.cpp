// Fails at once when the V8 install is broken: one isolate, 1+1, disposed.
#include <gtest/gtest.h>
#include <v8.h>

#include "platform/js_runtime/src/platform.h"

// Runs one expression on V8's own interface, without a Runtime; initialize() has to come before
// the first isolate.
TEST(V8Smoke, EvaluatesOnePlusOne) {
    js_runtime::initialize();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate* isolate = v8::Isolate::New(params);
    {
        v8::Isolate::Scope isolate_scope(isolate);
        v8::HandleScope handle_scope(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope context_scope(context);
        auto source = v8::String::NewFromUtf8Literal(isolate, "1+1");
        auto script = v8::Script::Compile(context, source).ToLocalChecked();
        auto result = script->Run(context).ToLocalChecked();
        EXPECT_EQ(result->Int32Value(context).FromJust(), 2);
    }
    // The block above has closed the scopes by now; an isolate must not be disposed while it is
    // entered.
    isolate->Dispose();
    // The isolate uses this allocator but does not own it, so it goes last.
    delete params.array_buffer_allocator;
}
