// An image that draws through a real VeskBg and records the drawing calls
// made on it (type and opacity), for tests that check what a sprite passes
// on rather than what the pixel pipeline makes of it.
#pragma once

#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/IUnknown.h"
#include "kernel/ref_ptr.h"

// Forwards every IGBg call to the wrapped image, so the pixels come out as the wrapped image makes
// them. It also appends one Call to calls for each of Blt, BltQuad, BltRectToQuad, FillRect and
// FillQuad. FillAlpha, Blur and every other method pass through unrecorded.
class RecordingBg final : public VeskCountWord<RecordingBg, IGBg> {
public:
    // One recorded drawing call: op is the method name, type is its last argument, opacity is its
    // opacity argument, and rect summarises where it drew, built differently for each method.
    struct Call {
        std::string op;
        int32_t type;
        uint32_t opacity;
        RECT rect;
    };

    // Holds inner through ref_ptr; every method below dereferences it, so inner must not be null.
    explicit RecordingBg(IGBg* inner) : m_inner(inner) {}

    HRESULT Create(int32_t w, int32_t h, bool a, bool d) override { return m_inner->Create(w, h, a, d); }
    HRESULT Resize(int32_t w, int32_t h) override { return m_inner->Resize(w, h); }
    HRESULT SetAlpha(bool a) override { return m_inner->SetAlpha(a); }
    void SetTag(int32_t t) override { m_inner->SetTag(t); }
    int32_t GetTag() override { return m_inner->GetTag(); }
    HRESULT Fill(uint32_t c, const RECT* r) override { return m_inner->Fill(c, r); }
    HRESULT CopyFrom(IGBg* s) override { return m_inner->CopyFrom(s); }
    void Free() override { m_inner->Free(); }
    const SIZE* GetSize() override { return m_inner->GetSize(); }
    HRESULT GetSize(int32_t* w, int32_t* h) override { return m_inner->GetSize(w, h); }
    const RECT* GetRect() override { return m_inner->GetRect(); }
    uint32_t* GetBits() override { return m_inner->GetBits(); }
    bool HasAlpha() override { return m_inner->HasAlpha(); }
    int32_t GetPitch() override { return m_inner->GetPitch(); }
    uint32_t* const* GetRowTable() override { return m_inner->GetRowTable(); }
    IGCDBNode* GetInfo() override { return m_inner->GetInfo(); }
    HRESULT GetNamedBufferAt(int32_t i, IGBuffer** n, IGBuffer** d) override { return m_inner->GetNamedBufferAt(i, n, d); }
    HRESULT GetNamedBuffer(const char* n, IGBuffer** o) override { return m_inner->GetNamedBuffer(n, o); }
    HRESULT SetNamedBuffer(const char* n, IGBuffer* b) override { return m_inner->SetNamedBuffer(n, b); }
    HRESULT ClearNamedBuffers() override { return m_inner->ClearNamedBuffers(); }
    HRESULT GetNamedBufferCount(int32_t* o) override { return m_inner->GetNamedBufferCount(o); }
    HDC GetDC() override { return m_inner->GetDC(); }
    HRESULT Blt(IGBg* s, int32_t x, int32_t y, uint32_t o, const RECT* sr, const SIZE* ds, const RECT* c,
                int32_t t) override
    {
        // The rect is the destination position plus the destination size; with no size it
        // collapses to a point, e.g. x = 5, y = 7 and no ds give {5, 7, 5, 7}. The call is
        // recorded before it is forwarded, so a failing blit is still logged.
        calls.push_back({"Blt", t, o, RECT{x, y, ds ? x + ds->cx : x, ds ? y + ds->cy : y}});
        return m_inner->Blt(s, x, y, o, sr, ds, c, t);
    }
    HRESULT BltQuad(IGBg* s, const POINT sq[4], const POINT dq[4], uint32_t o, const RECT* c, bool e,
                    int32_t t) override
    {
        // Left and top come from the first destination corner, right and bottom from the fourth.
        calls.push_back({"BltQuad", t, o, RECT{dq[0].x, dq[0].y, dq[3].x, dq[3].y}});
        return m_inner->BltQuad(s, sq, dq, o, c, e, t);
    }
    HRESULT BltRectToQuad(IGBg* s, const RECT* sr, const POINT d[3], uint32_t o, const RECT* c, int32_t t) override
    {
        // The first point gives left and top, the second point's x gives right and the third
        // point's y gives bottom.
        calls.push_back({"BltRectToQuad", t, o, RECT{d[0].x, d[0].y, d[1].x, d[2].y}});
        return m_inner->BltRectToQuad(s, sr, d, o, c, t);
    }
    HRESULT FillRect(uint32_t col, uint32_t o, const RECT* r, const RECT* c, int32_t t) override
    {
        // A null rectangle is stored as all zeros.
        calls.push_back({"FillRect", t, o, r ? *r : RECT{0, 0, 0, 0}});
        return m_inner->FillRect(col, o, r, c, t);
    }
    HRESULT FillQuad(const POINT p[4], uint32_t col, uint32_t o, const RECT* c, int32_t t) override
    {
        // Uses the same corners as BltQuad: the first point for left and top, the fourth for right
        // and bottom.
        calls.push_back({"FillQuad", t, o, RECT{p[0].x, p[0].y, p[3].x, p[3].y}});
        return m_inner->FillQuad(p, col, o, c, t);
    }
    HRESULT FillAlpha(IGBg* m, int32_t x, int32_t y, uint32_t col, uint32_t o, const RECT* sr, const SIZE* ds,
                      const RECT* c) override
    {
        return m_inner->FillAlpha(m, x, y, col, o, sr, ds, c);
    }
    HRESULT Blur(int32_t l, int32_t t, int32_t r, int32_t b, const RECT* rect) override
    {
        return m_inner->Blur(l, t, r, b, rect);
    }

    // Public so that tests can read and clear it directly; it grows in call order.
    std::vector<Call> calls;

private:
    ref_ptr<IGBg> m_inner;
};
