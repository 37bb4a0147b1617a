#pragma once

// One configuration pair as the host passes it to the open functions. The
// strings belong to the host; readers copy them.
struct _XmlMap {
    wchar_t* key;
    wchar_t* value;
};
