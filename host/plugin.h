// The plug-in boundary: the two interfaces the component's classes implement,
// class identifiers, the class factory and the four entry points.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/framework.h"
#include "host/runtime.h"
#include "host/types.h"

namespace host {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};

  friend bool operator==(const Guid& a, const Guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.data4[i] != b.data4[i]) return false;
    return true;
  }

  // Registry form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
  std::string ToString() const {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2],
                  data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
  }

  static std::optional<Guid> Parse(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    const std::string_view body = text.substr(1, 36);
    std::uint8_t bytes[16];
    std::size_t at = 0;
    for (int i = 0; i < 16; ++i) {
      if (at == 8 || at == 13 || at == 18 || at == 23) {
        if (body[at] != '-') return std::nullopt;
        ++at;
      }
      int value = 0;
      for (int k = 0; k < 2; ++k) {
        const char c = body[at++];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value * 16 + digit;
      }
      bytes[i] = static_cast<std::uint8_t>(value);
    }
    Guid g;
    g.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
  }
};

// Interface identifiers.
constexpr Guid kIID_ClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kIID_IDDDataModel{0x3B0A6C41, 0x7D52, 0x4E19, {0x9A, 0x1E, 0x52, 0x6B, 0x0D, 0x44, 0xC1, 0x70}};
constexpr Guid kIID_IKernelInformation{0x3B0A6C42, 0x7D52, 0x4E19, {0x9A, 0x1E, 0x52, 0x6B, 0x0D, 0x44, 0xC1, 0x70}};

// The device's data model. Obj is the item the host registered under Name;
// the compute operations assign their result back to it and return it.
class IDDDataModel : public virtual Object {
 public:
  virtual std::shared_ptr<KeyedCollection<Variant>> GetCompilerAttrs() = 0;
  virtual void InitVariables(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual void InitCommands(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual void InitCollections(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual void InitMenus(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual void InitEditDisplays(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual void InitMethods(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual void InitRelations(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual void InitArrays(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations) = 0;
  virtual ArrayItemPtr ComputeArrayAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, ArrayItemPtr& Obj) = 0;
  virtual CommandItemPtr ComputeCmdAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, CommandItemPtr& Obj) = 0;
  virtual CollectionItemPtr ComputeCollectionAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, CollectionItemPtr& Obj) = 0;
  virtual ObjectPtr ComputeEditDisplayAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, ObjectPtr& Obj) = 0;
  virtual MenuItemPtr ComputeMenuAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, MenuItemPtr& Obj) = 0;
  virtual MethodItemPtr ComputeMethodAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, MethodItemPtr& Obj) = 0;
  virtual RefreshRelationPtr ComputeRefreshSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, RefreshRelationPtr& Obj) = 0;
  virtual UnitRelationPtr ComputeUnitSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, UnitRelationPtr& Obj) = 0;
  virtual VariableItemPtr ComputeVarAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, VariableItemPtr& Obj) = 0;
  virtual ObjectPtr ComputeWriteAsOneSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, ObjectPtr& Obj) = 0;
  virtual void ExecuteMethodBody(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, ObjectPtr& Obj, std::int16_t& InAbort) = 0;
  virtual bool ComputeMethodValidity(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, MethodItemPtr& Obj) = 0;
  virtual VariableItemPtr ComputeVarType(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, VariableItemPtr& Obj) = 0;
  virtual bool ComputeVarValidity(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& Name, VariableItemPtr& Obj) = 0;
};
using DataModelPtr = std::shared_ptr<IDDDataModel>;

// The device's identity, answered without building the data model.
class IKernelInformation : public virtual Object {
 public:
  virtual PicturePtr ManufacturerIcon() = 0;
  virtual std::string ManufacturerName() = 0;
  virtual PicturePtr DeviceIcon() = 0;
  virtual std::string DeviceName() = 0;
  virtual std::string DeviceDescription() = 0;
  virtual std::string ExternalHelpFile() = 0;
  virtual std::string StdMenuEntry(std::int32_t MenuId) = 0;
  virtual std::int32_t ExtMenuEntry(std::int32_t Index) = 0;
  virtual void GetExtMenuDescription(std::int32_t Index, std::int32_t& ApplicationID,
                                     std::string& Name, std::string& Description) = 0;
  virtual std::string ServerPath() = 0;
  virtual std::string ServerName() = 0;
  virtual std::string GetLocalVersion() = 0;
};
using KernelInformationPtr = std::shared_ptr<IKernelInformation>;

// Creates instances of one class of the plug-in.
class ClassFactory : public virtual Object {
 public:
  // The new object, queried for the interface `iid`; Nothing and kNoInterface
  // when the class does not offer it.
  virtual HResult CreateInstance(const Guid& iid, ObjectPtr* object) = 0;
};

// The folder of plug-in manifests that hosts scan: $KTX_REGISTRY_DIR, else
// ktx/registry under the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share). Empty when none of these is set.
inline std::string RegistryFolder() {
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  if (std::string dir = env("KTX_REGISTRY_DIR"); !dir.empty()) return dir;
  if (std::string data = env("XDG_DATA_HOME"); !data.empty()) return data + "/ktx/registry";
  if (std::string home = env("HOME"); !home.empty()) return home + "/.local/share/ktx/registry";
  return {};
}

// Entry points a plug-in exports with C linkage.
extern "C" {
using DllRegisterServerFn = HResult();
using DllUnregisterServerFn = HResult();
using DllGetClassObjectFn = HResult(const Guid* clsid, const Guid* iid, ObjectPtr* object);
using DllCanUnloadNowFn = HResult();
}

}  // namespace host
