// Music playback.
#include "dispatch.h"
#include "music.h"

namespace vantor {
namespace {

// Every method returns E_NOTIMPL. Those with a result pointer first set it to zero or
// VARIANT_FALSE when it is non-null, so a caller ignoring the HRESULT still reads a defined value.
class MP3PlayerObject final : public DispatchObject<_MP3Player, IID__MP3Player> {
 public:
  HRESULT LoadMP3(BSTR*, VARIANT_BOOL* result) override { if (result) *result = VARIANT_FALSE; return E_NOTIMPL; }
  HRESULT get_GetCurrentPosition(int32_t* result) override { if (result) *result = 0; return E_NOTIMPL; }
  HRESULT get_GetDuration(int32_t* result) override { if (result) *result = 0; return E_NOTIMPL; }
  // The argument is neither read nor written, so null is accepted.
  HRESULT SetVolume(int32_t*) override { return E_NOTIMPL; }
  HRESULT PlayMP3(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT StopMP3(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

}  // namespace

_MP3Player* NewMP3Player() { return new MP3PlayerObject(); }

}  // namespace vantor
