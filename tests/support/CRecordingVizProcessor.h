#pragma once
#include "Audio/Viz/CAudioVizData.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"
#include "Other/Interface/CAudioInterfaceVizProcessor.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tal {

// An editor's visualisation end that records "start", "stop" and "clear", and for every "viz-data"
// message its time and the time stamps and the (group, channel) pairs of the frames it carries, by
// item name, and how many frames came from each export slot (-1: the instance's own).
class CRecordingVizProcessor : public CAudioInterfaceVizProcessor {
public:
    void onStartViz() override { events.push_back("start"); }
    void onStopViz() override { events.push_back("stop"); }
    void onClearClient() override { events.push_back("clear"); }
    CError* onVizData(CInputStream& in) override {
        double time = 0.0;
        if (CError* error = in.readDouble(time))
            return error;
        messageTimes.push_back(time);
        for (;;) {
            std::int32_t count = 0;
            if (CError* error = in.read32(count))
                return error;
            if (count == 0)
                return nullptr;
            CString name;
            if (CError* error = in.readString(name))
                return error;
            std::vector<double>& times = frameTimes[std::string(name.narrowed().chars8())];
            for (std::int32_t i = 0; i < count; ++i) {
                CAudioVizData* holder = nullptr;
                CError* error = CAudioVizData::readFromStream(in, holder);
                std::unique_ptr<CAudioVizData> frame(holder);
                if (error != nullptr)
                    return error;
                if (frame != nullptr) {
                    times.push_back(frame->time);
                    frameChannels[std::string(name.narrowed().chars8())].insert({frame->group, frame->channel});
                    ++framesOfSlot[frame->exportSlot];
                }
            }
        }
    }
    CError* onExportSlotNames(CInputStream&) override { return nullptr; }

    std::vector<std::string> events;
    std::vector<double> messageTimes;
    std::map<std::string, std::vector<double>> frameTimes;
    std::map<std::string, std::set<std::pair<int, int>>> frameChannels;
    std::map<int, int> framesOfSlot;
};

} // namespace tal
