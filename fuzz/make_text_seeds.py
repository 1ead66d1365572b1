#!/usr/bin/env python3
"""Writes the seed files of the text-file fuzz targets (read_string,
language_file): one small language file in every encoding and line end the
reader accepts, encoded by Python's codecs and by iconv."""
import os
import subprocess
import sys

SAMPLE = (
    '101 确定\n102 真\n104 是\n105 否\n'
    '"113 关于, &body=请提出建议"\n'
    '154 ignored\n214 绘制位置\n'
    '189 你自己的个性化图片工具\n'
    '249 无\n'
    '300 平滑|锐化|模糊|黑加白 - Floyd Steinberg 1\n'
    '  -5   spaced  ,70000 big,1e30 huge\n'
    'word only\n\t120 tab\n120 again\n'
    '"unterminated 121 quote, with comma\n'
)

ENCODINGS = [
    ('utf8', 'utf-8', b''),
    ('utf8-bom', 'utf-8', b'\xef\xbb\xbf'),
    ('gb18030', 'gb18030', b''),
    ('gb18030-bom', 'gb18030', b'\x84\x31\x95\x33'),
    ('utf16le-bom', 'utf-16-le', b'\xff\xfe'),
    ('utf16be-bom', 'utf-16-be', b'\xfe\xff'),
]
LINE_ENDS = [('lf', '\n'), ('crlf', '\r\n'), ('cr', '\r')]


def main(out_dir):
    for target in ('read_string', 'language_file'):
        folder = os.path.join(out_dir, target)
        os.makedirs(folder, exist_ok=True)
        for ename, codec, bom in ENCODINGS:
            for lname, end in LINE_ENDS:
                text = SAMPLE.replace('\n', end)
                with open(os.path.join(folder, f'seed-py-{ename}-{lname}.ini'), 'wb') as f:
                    f.write(bom + text.encode(codec))
        # The same through iconv, an encoder of its own.
        for ename, charset in (('gb18030', 'GB18030'), ('gbk', 'GBK'), ('utf16', 'UTF-16')):
            data = subprocess.run(['iconv', '-f', 'UTF-8', '-t', charset], input=SAMPLE.encode('utf-8'),
                                  capture_output=True, check=True).stdout
            with open(os.path.join(folder, f'seed-iconv-{ename}.ini'), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus'))
