// Garbage-collected native objects: a script object of a named class whose two
// internal fields hold a marker and the box with the native value. The box is
// freed by the object's weak callback, or with the runtime.

#include "platform/js_runtime/src/runtime_impl.h"

namespace js_runtime {
namespace {

// Internal field 0 holds this address: it tells our objects from any other
// object with internal fields.
alignas(8) const char kNativeMarker = 0;

void on_collected(const v8::WeakCallbackInfo<NativeBox>& info) {
    NativeBox* box = info.GetParameter();
    box->handle.Reset();
    box->runtime->natives.erase(box);
    delete box;
}

}  // namespace

namespace detail {

v8::Local<v8::Object> wrap_native(RuntimeImpl& rt, std::string_view class_name, const void* tag,
                                  std::shared_ptr<void> value) {
    v8::Isolate* isolate = rt.isolate;
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::Context> ctx = isolate->GetCurrentContext();
    std::string name(class_name);
    auto found = rt.native_templates.find(name);
    v8::Local<v8::FunctionTemplate> tmpl;
    if (found == rt.native_templates.end()) {
        tmpl = v8::FunctionTemplate::New(isolate);
        tmpl->SetClassName(make_string(isolate, name));
        tmpl->InstanceTemplate()->SetInternalFieldCount(2);
        rt.native_templates.emplace(name, v8::Global<v8::FunctionTemplate>(isolate, tmpl));
    } else {
        tmpl = found->second.Get(isolate);
    }
    v8::Local<v8::Object> object = tmpl->InstanceTemplate()->NewInstance(ctx).ToLocalChecked();

    auto* box = new NativeBox{&rt, tag, std::move(value), {}};
    box->handle.Reset(isolate, object);
    box->handle.SetWeak(box, on_collected, v8::WeakCallbackType::kParameter);
    rt.natives.insert(box);
    object->SetAlignedPointerInInternalField(0, const_cast<char*>(&kNativeMarker));
    object->SetAlignedPointerInInternalField(1, box);
    return scope.Escape(object);
}

const std::shared_ptr<void>* unwrap_native(v8::Local<v8::Value> value, const void* tag) {
    if (!value->IsObject()) return nullptr;
    v8::Local<v8::Object> object = value.As<v8::Object>();
    if (object->InternalFieldCount() != 2) return nullptr;
    if (object->GetAlignedPointerFromInternalField(0) != &kNativeMarker) return nullptr;
    auto* box = static_cast<NativeBox*>(object->GetAlignedPointerFromInternalField(1));
    return box && box->tag == tag ? &box->value : nullptr;
}

}  // namespace detail

void RuntimeImpl::free_natives() {
    auto boxes = std::move(natives);
    natives.clear();
    for (NativeBox* box : boxes) {
        box->handle.Reset();
        delete box;
    }
}

}  // namespace js_runtime
