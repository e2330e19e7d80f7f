#pragma once

#include <firebird/Interface.h>

#include <type_traits>
#include <utility>

namespace kel::sql {

// Owns one Firebird interface: the only place an interface is released. A reference-counted
// interface (attachment, transaction, statement, cursor, blob, metadata) is shared by copying,
// which adds a reference; a disposable one (a parameter block builder, a status) is move-only.
// The calls that end an object (commit, rollback, close, free, detach, drop) release the
// interface themselves when they succeed: end() makes such a call, and after a failure the
// handle still holds its reference, which it releases as it goes.
template <typename Interface>
class Ref {
    static constexpr bool kCounted = std::is_base_of_v<Firebird::IReferenceCounted, Interface>;

public:
    Ref() noexcept = default;
    // Takes over the reference a Firebird call returned.
    explicit Ref(Interface* adopted) noexcept : interface_(adopted) {}
    Ref(const Ref& other) noexcept requires kCounted : interface_(other.interface_) {
        if (interface_) interface_->addRef();
    }
    Ref(Ref&& other) noexcept : interface_(std::exchange(other.interface_, nullptr)) {}
    Ref& operator=(const Ref& other) noexcept requires kCounted {
        Ref(other).swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    ~Ref() { reset(); }

    void reset() noexcept {
        auto* held = std::exchange(interface_, nullptr);
        if (!held) return;
        if constexpr (kCounted)
            held->release();
        else
            held->dispose();
    }
    void swap(Ref& other) noexcept { std::swap(interface_, other.interface_); }

    // Makes an ending call, as in end([](auto* t, auto* s) { t->commit(s); }, status.get()).
    template <typename Call>
    void end(Call call, Firebird::CheckStatusWrapper* status) {
        call(interface_, status);
        if (!(status->getState() & Firebird::IStatus::STATE_ERRORS)) interface_ = nullptr;
    }

    Interface* get() const noexcept { return interface_; }
    Interface* operator->() const noexcept { return interface_; }
    explicit operator bool() const noexcept { return interface_ != nullptr; }

private:
    Interface* interface_ = nullptr;
};

}  // namespace kel::sql
