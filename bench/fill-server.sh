#!/usr/bin/env bash
# Fills a new database on the benchmark server with a school's years of receipts, made in
# the server by generate_series: 20,000 students with Chinese names, receipts of two to four
# lines (three on average) numbered A00000001… in date order over the three years up to
# today, as bench/benchdata.h makes them for SQLite. The schema is laid down by lirvane-cli
# itself; the secondary indexes are dropped for the fill and built again after, then ANALYZE.
#   bench/fill-server.sh DIR DB RECEIPTS FOLDER [LIRVANE_CLI]
# DIR is the server's socket folder (bench/bench-server.sh), FOLDER the data folder written
# for the database (its Config.ini names it); an existing DB is dropped first. LIRVANE_CLI
# (default: the release build's) lays the schema down, so it must be built from this tree.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(realpath -m "${1:?socket folder}")"
db="${2:?database}"
n="${3:?receipts}"
folder="${4:?data folder}"
cli="${5:-$here/../build/release/src/cli/lirvane-cli}"
psql=(psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -U lirvane)

start=$(date +%s)
"${psql[@]}" -d postgres -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db"
rm -rf "$folder"
bash "$here/bench-server.sh" folder "$dir" "$db" "$folder"
"$cli" --data-dir "$folder" server init >/dev/null

"${psql[@]}" -d "$db" -v n="$n" <<'SQL'
\o /dev/null
SELECT setseed(0.20170503);
\o
CREATE TEMP TABLE kept AS
    SELECT i.indexname, i.indexdef FROM pg_indexes i
    WHERE i.schemaname = current_schema()
      AND i.tablename IN ('tb_receiptmain', 'tb_receiptdetail', 'tb_student')
      AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conname = i.indexname);
SELECT format('DROP INDEX %I', indexname) FROM kept \gexec

CREATE TEMP TABLE names AS SELECT
    string_to_array('张 王 李 赵 刘 陈 杨 黄 周 吴 徐 孙 胡 朱 高 林 何 郭 马 罗 梁 宋 郑 谢 韩 唐 冯 于 董 萧 '
                    '程 曹 袁 邓 许 傅 沈 曾 彭 吕 苏 卢 蒋 蔡 贾 丁 魏 薛 叶 阎 余 潘 杜 戴 夏 钟 汪 田 任 姜', ' ') AS f,
    string_to_array('伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 英 霞 平 刚 桂 玉 兰 萍 红 鹏 华 飞 鑫 '
                    '波 宁 斌 俊 帅 辉 慧 婷 雪 琳 晨 浩 宇 轩 博 文 欣 怡 佳 悦 睿 泽 瑞 思 梓 子 涵 雨 嘉 晴 '
                    '诗 梦 可 宏 志 建 国 海 春 秋 冬 月 星 云 山 川 林 森 松 柏 阳 光 东 南 北 安 康 乐 福 祥', ' ') AS g;

CREATE FUNCTION pg_temp.digits(k int) RETURNS text LANGUAGE sql VOLATILE AS
    $$ SELECT string_agg(floor(random() * 10)::int::text, '') FROM generate_series(1, k) $$;

INSERT INTO tb_Student (StudentNO, StudentName, StudentPhone, FatherPhone, MotherPhone, Weixin, QQ, Email,
                        IDCard, Address, School, Grade, Major, Teacher, Classtime, Classroom)
SELECT 'S' || lpad(i::text, 5, '0'),
       f[1 + floor(random() * 60)::int] || g[1 + floor(random() * 90)::int]
           || CASE WHEN random() < 0.667 THEN g[1 + floor(random() * 90)::int] ELSE '' END,
       '1' || (3 + floor(random() * 6))::int || pg_temp.digits(9), '13' || pg_temp.digits(9),
       '15' || pg_temp.digits(9), 'wx_' || pg_temp.digits(6),
       (100000 + floor(random() * 999899999))::bigint::text, pg_temp.digits(6) || '@qq.com',
       '1101' || pg_temp.digits(14), '北京市朝阳区建国路' || (1 + floor(random() * 998))::int || '号',
       '第' || (1 + floor(random() * 39))::int || '中学', (1 + floor(random() * 9))::int || '年级',
       f[1 + floor(random() * 20)::int] || '琴课', f[1 + floor(random() * 20)::int] || '老师',
       '周' || (1 + floor(random() * 7))::int || '上午', (101 + floor(random() * 419))::int || '教室'
FROM generate_series(1, 20000) AS i, names;

-- A line's quantity and price follow from the receipt's and the line's number, so the
-- receipt's total is the sum of its lines without reading them back.
CREATE FUNCTION pg_temp.lines(i bigint) RETURNS int LANGUAGE sql IMMUTABLE AS $$ SELECT 2 + (i * 7 % 3)::int $$;
CREATE FUNCTION pg_temp.num(i bigint, k int) RETURNS int LANGUAGE sql IMMUTABLE AS $$ SELECT 1 + ((i * 13 + k * 5) % 4)::int $$;
CREATE FUNCTION pg_temp.price(i bigint, k int) RETURNS int LANGUAGE sql IMMUTABLE AS $$ SELECT 50 + 25 * ((i * 31 + k * 17) % 20)::int $$;

INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, Total, TotalBig, Remark, StudentNO, StudentName, StudentPhone,
                            FatherPhone, MotherPhone, Weixin, QQ, Email, IDCard, Address, School, Grade, Major,
                            Teacher, Classtime, Classroom, PayType, Accountant, Recheck, Cashier)
SELECT 'A' || lpad(i::text, 8, '0'),
       to_char(date_trunc('day', now()) + interval '1 day' - interval '1095 days'
               + (94608000::bigint * (i - 1) / :n) * interval '1 second', 'YYYY-MM-DD HH24:MI:SS'),
       (SELECT sum(pg_temp.num(i, k) * pg_temp.price(i, k)) FROM generate_series(1, pg_temp.lines(i)) AS k),
       '', '备注' || (i % 50), s.StudentNO, s.StudentName, s.StudentPhone, s.FatherPhone, s.MotherPhone, s.Weixin,
       s.QQ, s.Email, s.IDCard, s.Address, s.School, s.Grade, s.Major, s.Teacher, s.Classtime, s.Classroom,
       CASE WHEN i % 2 = 0 THEN '现金' ELSE '微信支付' END, '李会计', '赵复核', '钱出纳'
FROM generate_series(1, :n::bigint) AS i
JOIN tb_Student AS s ON s.ID = 1 + (hashint8(i) & 2147483647) % 20000
ORDER BY i;

INSERT INTO tb_ReceiptDetail ("index", ReceiptNO, Code, ProductName, ProductUnit, Num, Price, SubTotal)
SELECT k, 'A' || lpad(i::text, 8, '0'), 'C' || lpad(((i * 11 + k * 3) % 40)::text, 2, '0'),
       f[1 + ((i + k) % 20)::int] || '琴课', '节', pg_temp.num(i, k), pg_temp.price(i, k),
       pg_temp.num(i, k) * pg_temp.price(i, k)
FROM generate_series(1, :n::bigint) AS i CROSS JOIN LATERAL generate_series(1, pg_temp.lines(i)) AS k, names
ORDER BY i, k;

SET maintenance_work_mem = '1GB';
SELECT indexdef FROM kept \gexec
VACUUM ANALYZE tb_Student;
VACUUM ANALYZE tb_ReceiptMain;
VACUUM ANALYZE tb_ReceiptDetail;
SQL
echo "fill-server: $n receipts in $db in $(( $(date +%s) - start )) s; data folder $folder"
