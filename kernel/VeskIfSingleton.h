// VeskIfSingleton<I>: one process-wide reference per interface type I to a
// SingletonContainer holding the service published under an instance GUID.
//
//   Get(instanceId)                 the published service, or null;
//   GetOrCreate(instanceId, classId) creates and publishes it when missing;
//   Set(instanceId, object)          publishes object (null withdraws) and
//                                    replaces the container.
// The first request for I makes the container and files it with the
// instance manager; later requests for I are answered from that container,
// whatever GUID they give. A container made before the service was published
// stays empty (Get keeps answering null) until it is terminated or replaced
// by Set. At the interface manager's teardown the containers are terminated,
// the last filed first.
#pragma once

#include "kernel/IGInstanceMng.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/ref_ptr.h"

template <class I>
class VeskIfSingleton {
public:
    class SingletonContainer final : public VeskCountWord<SingletonContainer, IGInstance> {
    public:
        // Get form: holds what is published under instanceId, if anything.
        explicit SingletonContainer(const GUID& instanceId)
        {
            if (IGInterfaceMng* mng = GetInterfaceMng())
                mng->GetInstance(instanceId, AddressOfInstance());
        }

        // GetOrCreate form: creates and publishes the service when nothing is
        // published under instanceId.
        SingletonContainer(const GUID& instanceId, const GUID& classId)
        {
            IGInterfaceMng* mng = GetInterfaceMng();
            if (mng == nullptr)
                return;
            if (FAILED(mng->GetInstance(instanceId, AddressOfInstance()))) {
                if (SUCCEEDED(mng->CreateInstance(classId, AddressOfInstance())))
                    mng->SetInstance(instanceId, m_instance.Get());
            }
        }

        // Set form: publishes object under instanceId (null withdraws it).
        SingletonContainer(IUnknown* object, const GUID& instanceId)
        {
            if (IGInterfaceMng* mng = GetInterfaceMng())
                mng->SetInstance(instanceId, object);
            m_instance.Assign(object);
        }

        ~SingletonContainer() override { m_instance.Release(); }

        HRESULT Terminate() override
        {
            if (m_instance.IsValid())
                m_instance.Release();
            // Only this container's own static reference is let go of.
            if (s_container.GetCached() == this)
                s_container.Release();
            return S_OK;
        }

        I* GetInstancePointer() const { return static_cast<I*>(m_instance.Get()); }

    private:
        IUnknown** AddressOfInstance() { return m_instance.ReleaseAndGetAddressOf(); }

        ref_ptr<IUnknown> m_instance;
    };

    static I* Get(const GUID& instanceId)
    {
        if (!s_container.IsValid()) {
            // Without an interface manager there is nothing to hold; no
            // container is made, so a later request looks again.
            if (GetInterfaceMng() == nullptr)
                return nullptr;
            if (!FileNewContainer(new SingletonContainer(instanceId)))
                return nullptr;
        }
        return s_container->GetInstancePointer();
    }

    static I* GetOrCreate(const GUID& instanceId, const GUID& classId)
    {
        if (!s_container.IsValid()) {
            if (GetInterfaceMng() == nullptr)
                return nullptr;
            if (!FileNewContainer(new SingletonContainer(instanceId, classId)))
                return nullptr;
        }
        return s_container->GetInstancePointer();
    }

    static void Set(const GUID& instanceId, I* object)
    {
        if (GetInterfaceMng() == nullptr)
            return;
        ref_ptr<IGInstanceMng> instanceMng = FindInstanceMng();
        if (instanceMng.IsValid() && s_container.IsValid())
            instanceMng->Remove(s_container.Get());
        FileNewContainer(new SingletonContainer(object, instanceId));
    }

    // Lets go of the container reference; the process-wide globals do so at
    // exit in their order (VeskIfSingletonExitRelease).
    static void ReleaseContainer()
    {
        // The reference itself may have gone already: the order between
        // this static and the globals is not fixed across files.
        if (!s_containerGone)
            s_container.Release();
    }

    // The container reference (for tests).
    static SingletonContainer* GetContainerForTesting() { return s_container.GetCached(); }

private:
    static ref_ptr<IGInstanceMng> FindInstanceMng()
    {
        ref_ptr<IGInstanceMng> instanceMng;
        GetInterfaceMng()->GetInstance(CLSID_VeskInstanceMng,
                                       reinterpret_cast<IUnknown**>(instanceMng.ReleaseAndGetAddressOf()));
        return instanceMng;
    }

    // Puts container into the static and files it with the instance manager;
    // false when there is no instance manager (the container then stays in
    // the static without being filed).
    static bool FileNewContainer(SingletonContainer* container)
    {
        ref_ptr<SingletonContainer> local(container);
        s_container.Release();
        s_container = local;
        ref_ptr<IGInstanceMng> instanceMng = FindInstanceMng();
        if (!instanceMng.IsValid())
            return false;
        instanceMng->Add(container);
        return true;
    }

    // The container reference; it notes its own end, so that a release
    // asked after it finds nothing to touch.
    struct ContainerReference : ref_ptr<SingletonContainer> {
        constexpr ContainerReference() = default;
        ~ContainerReference() { s_containerGone = true; }
        ContainerReference& operator=(const ref_ptr<SingletonContainer>& other)
        {
            ref_ptr<SingletonContainer>::operator=(other);
            return *this;
        }
    };

    static constinit inline bool s_containerGone = false;
    static constinit inline ContainerReference s_container{};
};

// A process-wide global whose destruction releases VeskIfSingleton<I>'s
// container reference, so that the release takes its place in the exit
// order of the globals around it.
template <class I>
class VeskIfSingletonExitRelease {
public:
    constexpr VeskIfSingletonExitRelease() = default;
    ~VeskIfSingletonExitRelease() { VeskIfSingleton<I>::ReleaseContainer(); }
    VeskIfSingletonExitRelease(const VeskIfSingletonExitRelease&) = delete;
    VeskIfSingletonExitRelease& operator=(const VeskIfSingletonExitRelease&) = delete;
};
