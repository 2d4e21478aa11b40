// Sound effects.
#include "engine_object.h"

namespace vantor {

// Starting and releasing sound have empty bodies, so neither touches any state.
void EngineObject::Initilize_Soundcard() {}
void EngineObject::ReleaseSound() {}

// These calls return E_NOTIMPL without reading their arguments, so null pointers get the same
// answer.
HRESULT EngineObject::CreateSound(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT EngineObject::SoundPlay(BSTR*, VARIANT_BOOL*, int32_t*, int32_t*, int32_t*) { return E_NOTIMPL; }
HRESULT EngineObject::SoundVolume(BSTR*, int32_t*) { return E_NOTIMPL; }
HRESULT EngineObject::SoundFrequency(BSTR*, int32_t*) { return E_NOTIMPL; }
HRESULT EngineObject::SoundStop(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }

}  // namespace vantor
