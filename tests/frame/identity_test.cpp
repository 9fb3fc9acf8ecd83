// The device's identity as the KernelInformation class answers it, and the
// resources carried in the component's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "frame/kernel_information.h"
#include "frame/model_operations.h"
#include "frame/resources.h"

namespace {

TEST(Identity, ConstantsAsTheHostReadsThem) {
  frame::KernelInformation info;
  EXPECT_EQ(info.DeviceName(), "Veltrano / ZLM 47 / V1.0 ... 1.2");
  EXPECT_EQ(info.DeviceDescription(), "Level (Capacitive)");
  EXPECT_EQ(info.ManufacturerName(), "Oskarnel");
  EXPECT_EQ(info.ServerName(), "KTXQMV_H5E080102.dll");
  EXPECT_EQ(info.GetLocalVersion(), " 1.4.188.39");  // the leading blank is part of it
  EXPECT_EQ(info.ExternalHelpFile(), "");
}

TEST(Identity, StandardMenuTableIncludingItsEdges) {
  struct Case {
    std::int32_t id;
    const char* menu;
  };
  const Case cases[] = {
      {INT_MIN, ""}, {-1, ""}, {0, ""},
      {1, "UploadMenuDTM"}, {2, "menu_Print_Offline"}, {3, "menu_Print_Online"},
      {4, "menuObserveTrend"}, {5, "menuObserveTrend"}, {6, "__KTX__status_display"},
      {7, ""}, {8, ""}, {9, ""}, {10, ""},
      {11, "menu_Simulation"}, {12, "__KTX__connection_menu"},
      {13, ""}, {INT_MAX, ""},
  };
  frame::KernelInformation info;
  for (const Case& c : cases) EXPECT_EQ(info.StdMenuEntry(c.id), c.menu) << "menu id " << c.id;
}

TEST(Identity, NoExtensionMenusAndArgumentsLeftAlone) {
  frame::KernelInformation info;
  for (std::int32_t index : {INT_MIN, -1, 0, 1, 5, INT_MAX}) EXPECT_EQ(info.ExtMenuEntry(index), 0);
  std::int32_t application = 77;
  std::string name = "host name";
  std::string description = "host description";
  info.GetExtMenuDescription(5, application, name, description);
  EXPECT_EQ(application, 77);
  EXPECT_EQ(name, "host name");
  EXPECT_EQ(description, "host description");
}

TEST(Identity, IconsAreLoadedFromTheResourcesOnEveryCall) {
  frame::KernelInformation info;
  const auto manufacturer = info.ManufacturerIcon();
  const auto device = info.DeviceIcon();
  ASSERT_TRUE(manufacturer && device);
  EXPECT_EQ(manufacturer->width, 32);
  EXPECT_EQ(manufacturer->height, 32);
  EXPECT_EQ(manufacturer->bits_per_pixel, 24);
  EXPECT_EQ(manufacturer->pixels.size(), 32u * 32u * 3u);
  EXPECT_EQ(device->width, 48);
  EXPECT_EQ(device->height, 48);
  EXPECT_EQ(device->bits_per_pixel, 24);
  EXPECT_EQ(device->pixels.size(), 48u * 48u * 3u);
  // A new picture each time, with the same image.
  const auto again = info.ManufacturerIcon();
  EXPECT_NE(again.get(), manufacturer.get());
  EXPECT_EQ(again->pixels, manufacturer->pixels);
  // Not a blank square: the drawing has several colours.
  EXPECT_NE(std::count(device->pixels.begin(), device->pixels.end(), device->pixels[0]),
            static_cast<long>(device->pixels.size()));
}

TEST(Identity, DamagedIconResourceRaisesTheRunTimeError) {
  const auto bytes = frame::Resource(frame::ResourceId::DeviceIcon101);
  std::vector<std::uint8_t> damaged(bytes.begin(), bytes.end());
  EXPECT_NO_THROW(host::LoadIconPicture(damaged.data(), damaged.size()));
  EXPECT_THROW(host::LoadIconPicture(damaged.data(), damaged.size() / 2), host::Error);
  EXPECT_THROW(host::LoadIconPicture(nullptr, 0), host::Error);
  damaged[2] = 2;  // not an icon directory
  EXPECT_THROW(host::LoadIconPicture(damaged.data(), damaged.size()), host::Error);
}

TEST(Identity, VersionRecordCarriesTheDevicesVersionFields) {
  const host::ResourceRecord record = frame::ResourceRecordOf(frame::ResourceId::VersionRecord);
  auto field = [&](const char* key) -> std::string {
    const std::string* value = host::FindInRecord(record, key);
    return value ? *value : "<missing>";
  };
  frame::KernelInformation info;
  EXPECT_EQ(field("Language"), "0x0409");
  EXPECT_EQ(field("CodePage"), "0x04B0");
  EXPECT_EQ(field("FixedFileVersion"), "1.4.188.39");
  EXPECT_EQ(field("FixedProductVersion"), "1.4.0.188");
  EXPECT_EQ(field("CompanyName"), info.ManufacturerName());
  EXPECT_EQ(field("ProductName"), info.DeviceName());
  EXPECT_EQ(field("FileVersion"), "1.04.0188");
  EXPECT_EQ(field("ProductVersion"), "1.4.188.39");
  EXPECT_EQ(field("InternalName"), "KTXQMV_H5E080102");
  EXPECT_EQ(field("OriginalFilename"), info.ServerName());
  EXPECT_EQ(field("OLESelfRegister"), "");
  EXPECT_NE(field("LegalCopyright"), "<missing>");
  EXPECT_EQ(field("FileType"), "VFT_DLL");
  EXPECT_EQ(field("FileOS"), "VOS__WINDOWS32");
}

TEST(Identity, StringTableHoldsTheMakersName) {
  const host::ResourceRecord strings = frame::ResourceRecordOf(frame::ResourceId::StringTable);
  ASSERT_NE(host::FindInRecord(strings, "1000"), nullptr);
  EXPECT_EQ(*host::FindInRecord(strings, "1000"), "OSKARNEL");
}

TEST(CompilerAttributes, EveryCallGivesANewEmptyCollection) {
  const auto first = frame::GetCompilerAttrs();
  const auto second = frame::GetCompilerAttrs();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->Count(), 0);
  first->Add("key", host::Variant::Integer(1));
  EXPECT_EQ(second->Count(), 0);
}

}  // namespace
