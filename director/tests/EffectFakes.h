// An SE manager for the effect tests: every PlayFile gets a new id, levels
// are kept per id (GetPlayVolume reads them back), stops and plays are
// logged; files named in `missing` do not play.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sound/IGSeMng.h"

// Every call the effect jobs don't depend on returns a fixed result (S_OK, false, true or 0). Only
// PlayFile, Stop, IsPlaying, SetPlayVolume and GetPlayVolume keep any state.
class FakeSeMng final : public VeskCountWord<FakeSeMng, IGSeMng> {
public:
    HRESULT Init(IGPcmDevice*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice**) override { return E_FAIL; }
    HRESULT Register(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    HRESULT PlayFile(const char* path, bool loop, int32_t* playId) override
    {
        // The line is logged before the `missing` check, so a refused file still shows up in `log`
        // as a play.
        log.push_back(std::string("play ") + path + (loop ? " loop" : ""));
        if (missing.count(path) != 0)
            return E_FAIL;
        *playId = nextId++;
        playing.insert(*playId);
        // A new play starts at level 0 here. Any fade level reaches the fake only through later
        // SetPlayVolume calls.
        volumes[*playId] = 0;
        return S_OK;
    }
    HRESULT Play(int32_t, bool, int32_t*) override { return E_FAIL; }
    HRESULT Stop(int32_t playId) override
    {
        log.push_back("stop " + std::to_string(playId));
        // `volumes` keeps the stopped id, so GetPlayVolume still returns the last level set after
        // a stop. Stopping an unknown id only logs it.
        playing.erase(playId);
        return S_OK;
    }
    bool IsPlaying(int32_t playId) override { return playing.count(playId) != 0; }
    HRESULT StopRegistered(int32_t) override { return S_OK; }
    bool IsRegisteredPlaying(int32_t) override { return false; }
    HRESULT StopAll() override { return S_OK; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    HRESULT SetDefaultVolume(int32_t) override { return S_OK; }
    bool GetEnable() override { return true; }
    int32_t GetVolume() override { return 0; }
    int32_t GetDefaultVolume() override { return 0; }
    HRESULT SetPlayVolume(int32_t playId, int32_t volume) override
    {
        // Once an id is stopped, it refuses new levels and keeps its last one.
        if (playing.count(playId) == 0)
            return E_FAIL;
        volumes[playId] = volume;
        return S_OK;
    }
    // count() is checked before operator[], so a read never inserts. An id that never played reads
    // -10000.
    int32_t GetPlayVolume(int32_t playId) override { return volumes.count(playId) ? volumes[playId] : -10000; }
    HRESULT SetPlayPan(int32_t, int32_t) override { return S_OK; }
    HRESULT Reserved(int32_t) override { return S_OK; }

    int32_t nextId = 1;
    std::set<int32_t> playing;
    std::set<std::string> missing;
    std::map<int32_t, int32_t> volumes;
    std::vector<std::string> log;
};
