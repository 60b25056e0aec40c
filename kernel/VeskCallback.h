// Callback objects: small counted objects through which the engine calls
// back into code that registered with it (window messages, menu commands,
// job-tree walks, the scenario player's requests, dialog controls).
//
// MakeMemberCallback binds a member function of an object, MakeGlobalCallback
// a plain function; both return the callback already held in a ref_ptr
// (count 1). A callback holds no reference on its object: the object must
// outlive every call, so its owner unregisters the callback (or drops every
// reference to it) before the object goes.
#pragma once

#include "kernel/IUnknown.h"
#include "kernel/ref_ptr.h"

// The callback interfaces: v forms return nothing, r forms a result; the
// digit is the number of arguments. No virtual destructor: a callback class
// is freed as itself when its count reaches 0.
struct IGCallbackProc_v0 : IUnknown {
    virtual void Invoke() = 0;
};

template <class A1>
struct IGCallbackProc_v1 : IUnknown {
    virtual void Invoke(A1 a1) = 0;
};

template <class A1, class A2>
struct IGCallbackProc_v2 : IUnknown {
    virtual void Invoke(A1 a1, A2 a2) = 0;
};

template <class R, class A1, class A2>
struct IGCallbackProc_r2 : IUnknown {
    virtual R Invoke(A1 a1, A2 a2) = 0;
};

template <class R, class A1, class A2, class A3>
struct IGCallbackProc_r3 : IUnknown {
    virtual R Invoke(A1 a1, A2 a2, A3 a3) = 0;
};

template <class R, class A1, class A2, class A3, class A4, class A5>
struct IGCallbackProc_r5 : IUnknown {
    virtual R Invoke(A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) = 0;
};

// Member-function callbacks.
template <class C>
class VeskClassCallBackProc_mv0 final : public VeskCounterMember<VeskClassCallBackProc_mv0<C>, IGCallbackProc_v0> {
public:
    using Method = void (C::*)();
    VeskClassCallBackProc_mv0(C* object, Method method) : m_object(object), m_method(method) {}
    void Invoke() override { (m_object->*m_method)(); }

private:
    C* m_object;
    Method m_method;
};

template <class C, class A1>
class VeskClassCallBackProc_mv1 final
    : public VeskCounterMember<VeskClassCallBackProc_mv1<C, A1>, IGCallbackProc_v1<A1>> {
public:
    using Method = void (C::*)(A1);
    VeskClassCallBackProc_mv1(C* object, Method method) : m_object(object), m_method(method) {}
    void Invoke(A1 a1) override { (m_object->*m_method)(static_cast<A1>(a1)); }

private:
    C* m_object;
    Method m_method;
};

template <class C, class A1, class A2>
class VeskClassCallBackProc_mv2 final
    : public VeskCounterMember<VeskClassCallBackProc_mv2<C, A1, A2>, IGCallbackProc_v2<A1, A2>> {
public:
    using Method = void (C::*)(A1, A2);
    VeskClassCallBackProc_mv2(C* object, Method method) : m_object(object), m_method(method) {}
    void Invoke(A1 a1, A2 a2) override { (m_object->*m_method)(static_cast<A1>(a1), static_cast<A2>(a2)); }

private:
    C* m_object;
    Method m_method;
};

template <class C, class R, class A1, class A2, class A3>
class VeskClassCallBackProc_mr3 final
    : public VeskCounterMember<VeskClassCallBackProc_mr3<C, R, A1, A2, A3>, IGCallbackProc_r3<R, A1, A2, A3>> {
public:
    using Method = R (C::*)(A1, A2, A3);
    VeskClassCallBackProc_mr3(C* object, Method method) : m_object(object), m_method(method) {}
    R Invoke(A1 a1, A2 a2, A3 a3) override
    {
        return (m_object->*m_method)(static_cast<A1>(a1), static_cast<A2>(a2), static_cast<A3>(a3));
    }

private:
    C* m_object;
    Method m_method;
};

template <class C, class R, class A1, class A2, class A3, class A4, class A5>
class VeskClassCallBackProc_mr5 final
    : public VeskCounterMember<VeskClassCallBackProc_mr5<C, R, A1, A2, A3, A4, A5>,
                               IGCallbackProc_r5<R, A1, A2, A3, A4, A5>> {
public:
    using Method = R (C::*)(A1, A2, A3, A4, A5);
    VeskClassCallBackProc_mr5(C* object, Method method) : m_object(object), m_method(method) {}
    R Invoke(A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) override
    {
        return (m_object->*m_method)(static_cast<A1>(a1), static_cast<A2>(a2), static_cast<A3>(a3),
                                     static_cast<A4>(a4), static_cast<A5>(a5));
    }

private:
    C* m_object;
    Method m_method;
};

// Plain-function callback.
template <class R, class A1, class A2, class A3>
class VeskClassCallBackProc_gr3 final
    : public VeskCounterMember<VeskClassCallBackProc_gr3<R, A1, A2, A3>, IGCallbackProc_r3<R, A1, A2, A3>> {
public:
    using Function = R (*)(A1, A2, A3);
    explicit VeskClassCallBackProc_gr3(Function function) : m_function(function) {}
    R Invoke(A1 a1, A2 a2, A3 a3) override
    {
        return m_function(static_cast<A1>(a1), static_cast<A2>(a2), static_cast<A3>(a3));
    }

private:
    Function m_function;
};

template <class C>
ref_ptr<IGCallbackProc_v0> MakeMemberCallback(void (C::*method)(), C* object)
{
    return ref_ptr<IGCallbackProc_v0>(new VeskClassCallBackProc_mv0<C>(object, method));
}

template <class C, class A1>
ref_ptr<IGCallbackProc_v1<A1>> MakeMemberCallback(void (C::*method)(A1), C* object)
{
    return ref_ptr<IGCallbackProc_v1<A1>>(new VeskClassCallBackProc_mv1<C, A1>(object, method));
}

template <class C, class A1, class A2>
ref_ptr<IGCallbackProc_v2<A1, A2>> MakeMemberCallback(void (C::*method)(A1, A2), C* object)
{
    return ref_ptr<IGCallbackProc_v2<A1, A2>>(new VeskClassCallBackProc_mv2<C, A1, A2>(object, method));
}

template <class C, class R, class A1, class A2, class A3>
ref_ptr<IGCallbackProc_r3<R, A1, A2, A3>> MakeMemberCallback(R (C::*method)(A1, A2, A3), C* object)
{
    return ref_ptr<IGCallbackProc_r3<R, A1, A2, A3>>(
        new VeskClassCallBackProc_mr3<C, R, A1, A2, A3>(object, method));
}

template <class C, class R, class A1, class A2, class A3, class A4, class A5>
ref_ptr<IGCallbackProc_r5<R, A1, A2, A3, A4, A5>> MakeMemberCallback(R (C::*method)(A1, A2, A3, A4, A5),
                                                                   C* object)
{
    return ref_ptr<IGCallbackProc_r5<R, A1, A2, A3, A4, A5>>(
        new VeskClassCallBackProc_mr5<C, R, A1, A2, A3, A4, A5>(object, method));
}

template <class R, class A1, class A2, class A3>
ref_ptr<IGCallbackProc_r3<R, A1, A2, A3>> MakeGlobalCallback(R (*function)(A1, A2, A3))
{
    return ref_ptr<IGCallbackProc_r3<R, A1, A2, A3>>(new VeskClassCallBackProc_gr3<R, A1, A2, A3>(function));
}
