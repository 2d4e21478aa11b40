// Geometry and angle helpers.
#include "extra_object.h"

namespace vantor {

// The angle and distance members take their results through pointers, and none of these bodies
// writes through one. With E_NOTIMPL returned, a caller's float or VARIANT_BOOL still holds its
// earlier value, which must not be taken for a computed result.
HRESULT ExtraObject::get_Pi(float*) { return E_NOTIMPL; }
HRESULT ExtraObject::get_Rad(float*) { return E_NOTIMPL; }
HRESULT ExtraObject::RndNum(float, float, float*) { return E_NOTIMPL; }
HRESULT ExtraObject::IsRectInRect(RECT*, RECT*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::IsPointInRect(VARIANT*, VARIANT*, RECT*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::IsMouseOverArea(float, float, float, float, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT ExtraObject::WrapAngle(float*) { return E_NOTIMPL; }
HRESULT ExtraObject::GetDistance(float, float, float, float, float*) { return E_NOTIMPL; }
HRESULT ExtraObject::GetAngle(float, float, float, float, float*) { return E_NOTIMPL; }
HRESULT ExtraObject::GoToAngle(float*, float*, float, float) { return E_NOTIMPL; }

}  // namespace vantor
