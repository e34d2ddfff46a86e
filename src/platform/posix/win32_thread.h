// Thread procedures for the Linux platform layer.
#pragma once

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
