// Points data keys of the stream manager ("scenario", "pic", ...) at an
// empty game-data archive in a temporary folder, for harnesses whose code
// looks for data files that the harness never provides. A name looked up in
// a real folder lists that folder (names are found regardless of case) and
// depends on what the working folder holds; one looked up in an archive is
// answered from its index in memory, the same on every machine. The archive
// lies in a folder below the working folder: every lookup checks each
// folder on the way to it, and a short relative way costs a few checks
// where a full path costs many.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/ref_ptr.h"
#include "platform/Files.h"
#include "storage/IGArchive.h"
#include "storage/IGStreamMng.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"

inline bool PointAtEmptyArchive(std::initializer_list<const char*> keys)
{
    static std::string* folder = nullptr;
    if (folder == nullptr) {
        const std::string made = FileMakeTempFolder(".");
        if (made.empty())
            return false;
        folder = new std::string(made.substr(made.rfind('/') + 1));
        // Removed at exit without the engine's file layer, which may be
        // gone by then (the path is ASCII).
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        ref_ptr<VeskMemStream> packed(new VeskMemStream());
        ref_ptr<IGArchive> archive(new VeskArchive2());
        if (FAILED(archive->BeginCreate(packed.Get())))
            return false;
        archive->AddData("none", "", 0);
        archive->FinishCreate();
        std::vector<uint8_t> bytes(packed->GetSize());
        packed->Seek(0);
        packed->Read(bytes.data(), uint32_t(bytes.size()));
        if (!FileReplace((*folder + "/none.qvd").c_str(), bytes.data(), bytes.size()))
            return false;
    }
    IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    if (streams == nullptr)
        return false;
    for (const char* key : keys)
        streams->SetSearchPath(key, (*folder + "/none.qvd/").c_str());
    return true;
}
