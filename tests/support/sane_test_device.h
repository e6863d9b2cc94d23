#pragma once
// SANE's test device: a private SANE_CONFIG_DIR whose dll.conf lists only `test`, set up once
// per process before SANE is first used (SANE reads its configuration only then).

void PrepareSaneTestDevice();
bool SaneTestDeviceInstalled();
// Both together: false when the backend is not installed.
bool useSaneTestDevice();
