// COM plumbing for the WebView2 interfaces without WRL (MinGW has none): an
// owning interface pointer and completion/event handlers made from lambdas.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace shell::win {

// Owns one reference to a COM interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller already holds.
    static ComPtr adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what it held first.
    T** put() {
        reset();
        return &p_;
    }
    // Another interface of the same object, or empty.
    template <class U>
    ComPtr<U> as(REFIID iid) const {
        ComPtr<U> u;
        if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(u.put()));
        return u;
    }

private:
    T* p_ = nullptr;
};

namespace detail {
template <class M>
struct InvokeOf;
template <class C, class A, class B>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE C::*)(A, B)> {
    using First = A;
    using Second = B;
};
}  // namespace detail

// A handler object for a WebView2 callback interface I (every one of them has
// a two-argument Invoke), running fn. Starts with one reference, owned by the
// returned pointer.
template <class I>
class Handler final : public I {
    using Traits = detail::InvokeOf<decltype(&I::Invoke)>;
    using A = typename Traits::First;
    using B = typename Traits::Second;

public:
    using Fn = std::function<HRESULT(A, B)>;

    static ComPtr<I> make(REFIID iid, Fn fn) { return ComPtr<I>::adopt(new Handler(iid, std::move(fn))); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return fn_ ? fn_(a, b) : S_OK; }

private:
    Handler(REFIID iid, Fn fn) : iid_(iid), fn_(std::move(fn)) {}

    const IID iid_;
    Fn fn_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace shell::win
