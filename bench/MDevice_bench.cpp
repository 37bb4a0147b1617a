// Cost of the shared device's input path: recognising automatic status
// messages byte by byte and collecting the other bytes into input messages,
// as the message reader runs it for every chunk read from the port.
#include <benchmark/benchmark.h>

#include "MByteBuffer.h"
#include "MConfigData.h"
#include "MDevice.h"
#include "MDeviceService.h"
#include "MMutexLocker.h"
#include "MOposBaseSO.h"
#include "ModelRegistry.h"

namespace {

class BenchService : public mutil::MOposBaseSO, public MDeviceService {
public:
    explicit BenchService(ModelInfo* model) : m_model(model) {}
    int processPrintStatus(int&, int&) override { return 1; }
    ModelInfo* getDeviceModel() override { return m_model; }

private:
    ModelInfo* m_model;
};

// A device with a closed transport: nothing goes to a port.
struct BenchDevice {
    explicit BenchDevice(const wchar_t* modelName, const wchar_t* name) : service(model(modelName))
    {
        config.add(L"IOType", L"Ethernet", 1);
        config.add(L"EthIPAddr", L"127.0.0.90", 1);
        mutil::MMutexLocker lock(MDevice::getDevicesLock());
        device = MDevice::createInstance(&service, name, &config, nullptr);
        device->setPrinter(&service);
    }
    ~BenchDevice() { device->detach(&service); }
    static ModelInfo* model(const wchar_t* name)
    {
        ModelInitialization();
        return g_Models.find(name)->second;
    }

    mutil::MConfigData config;
    BenchService service;
    MDevice* device = nullptr;
};

// Status messages between text: a receipt chunk of 4-byte messages and text.
void BM_InputReceiptChunk(benchmark::State& state)
{
    BenchDevice d(L"OLM-Orvel", L"BenchReceipt");
    mutil::MByteBuffer chunk;
    for (int i = 0; i < 6; ++i) {
        const unsigned char asb[4] = {0x14, 0x00, 0x00, 0x00};
        chunk.append(asb, 4);
        chunk.append(0x41 + i);
        chunk.append(0x42 + i);
    }
    mutil::MByteBuffer msg;
    for (auto _ : state) {
        d.device->inputData(d.device->getIO(), &msg, &chunk, 0);
        msg.setLen(0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk.length());
}
BENCHMARK(BM_InputReceiptChunk);

// The kiosk recogniser with its eight-byte messages.
void BM_InputKioskChunk(benchmark::State& state)
{
    BenchDevice d(L"WY-Vimba", L"BenchKiosk");
    mutil::MByteBuffer chunk;
    for (int i = 0; i < 4; ++i) {
        const unsigned char asb[8] = {0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xF4};
        chunk.append(asb, 8);
        chunk.append(0x40);
    }
    mutil::MByteBuffer msg;
    for (auto _ : state) {
        d.device->inputData(d.device->getIO(), &msg, &chunk, 0);
        msg.setLen(0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk.length());
}
BENCHMARK(BM_InputKioskChunk);

} // namespace
