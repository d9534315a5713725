#!/bin/sh
# elf32-probe.sh FILE: writes a minimal 32-bit x86 Linux program to FILE (it
# only exits with code 42), so that "can this machine run 32-bit code?" is
# answered without any 32-bit library or compiler being installed.
set -eu
f=$1
{
  # ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054,
  # one program header at offset 52.
  printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'
  printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000'
  printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000'
  # One loadable segment: the whole file at 0x08048000, read + execute.
  printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'
  printf '\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000'
  # mov eax, 1 (exit); mov ebx, 42; int 0x80
  printf '\270\001\000\000\000\273\052\000\000\000\315\200'
} > "$f"
chmod +x "$f"
