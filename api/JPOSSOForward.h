#pragma once

// How every export reaches its service object. forward() is the one way:
// the object is leased from its slot for the call, a missing object gives
// the no-object answer, and a call that throws gives the failure answer.
// Nothing but the unwind of a thread that the host ends leaves an export.
//
// The family helpers below keep a one-line export one line:
//   return frame::method(m_printer, [&](OposPrinter* p, long* r) { p->CutPaper(percentage, r); });
//   return frame::getNumber(m_printer, 8016);

#include "JPOSSOFrame.h"
#include "MException.h"
#include "MForcedUnwind.h"
#include "ServiceSlot.h"

namespace frame {

// Method answers without an object and for a call that threw.
const long kNoObject = 101;
const long kFailed = 104;

// Runs work and returns its answer; failed when it throws.
template <class R, class Work>
UPOS_PASSES_FORCED_UNWIND R shielded(R failed, Work&& work)
{
    try {
        return work();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (mutil::MException* e) {
        delete e;
    } catch (...) {
    }
    return failed;
}

// call(T*) runs on the live object of slot and its answer is returned;
// noObject when there is none, failed when the call throws. Only open,
// close and the waits that a close ends need an access other than Shared.
template <class T, class R, class Call>
R forward(ServiceSlot<T>& slot, R noObject, R failed, Call&& call, SlotAccess access = SlotAccess::Shared)
{
    return shielded(failed, [&]() -> R {
        R answer = noObject;
        slot.withObject(access, [&](T* object) { answer = call(object); });
        return answer;
    });
}

// A method: call(T*, long* result) runs the operation, and the result code
// it wrote is returned (101 without an object, 104 when it threw).
template <class T, class Call>
long method(ServiceSlot<T>& slot, Call&& call, SlotAccess access = SlotAccess::Shared)
{
    return forward(
        slot, kNoObject, kFailed,
        [&](T* object) {
            long result = 0;
            call(object, &result);
            return result;
        },
        access);
}

// A number getter: the value the service writes; 0 without an object.
template <class T>
long getNumber(ServiceSlot<T>& slot, long index)
{
    return forward(slot, 0L, 0L, [&](T* object) {
        long value = 0;
        object->GetPropertyNumber(index, &value);
        return value;
    });
}

// A number setter: always 0; the outcome is in ResultCode.
template <class T>
long setNumber(ServiceSlot<T>& slot, long index, long value)
{
    return forward(slot, 0L, 0L, [&](T* object) {
        object->SetPropertyNumber(index, value);
        return 0L;
    });
}

// A string setter: always 0; the outcome is in ResultCode.
template <class T>
long setString(ServiceSlot<T>& slot, long index, wchar_t* text)
{
    return forward(slot, 0L, 0L, [&](T* object) {
        object->SetPropertyString(index, text);
        return 0L;
    });
}

// A string getter: cText with the service's text; empty without an object.
template <class T>
char* getString(ServiceSlot<T>& slot, long index)
{
    wchar_t* const none = nullptr;
    wchar_t* text = forward(slot, none, none, [&](T* object) {
        wchar_t* value = nullptr;
        object->GetPropertyString(index, &value);
        return value;
    });
    return stringResult(text);
}

} // namespace frame
