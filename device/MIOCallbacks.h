#pragma once

class MIO;
namespace mutil {
class MByteBuffer;
}

// How a transport hands its input to its owner (the shared device). Both
// calls come from the transport's message reader thread.
class MIOCallbacks {
public:
    virtual ~MIOCallbacks() {}

    // newData is null when the message gap passed without input while a
    // message was in progress. Result 1: msgInProg is kept; 2: the reader
    // empties it; anything else: nothing to do.
    virtual int inputData(MIO* io, mutil::MByteBuffer* msgInProg, mutil::MByteBuffer* newData,
                          long msSinceLast) = 0;

    // Gap in milliseconds that ends an input message.
    virtual int getIOReadInMsgTimeout() = 0;
};
